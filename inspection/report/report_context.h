// What a report says beyond the download itself: the tool that made it, when the download was
// made, and the paper it is printed on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "inspection/export/export_model.h"
#include "inspection/report/page_layout.h"

namespace ombrix::inspection::report {

struct ReportContext {
    std::string tool;           // "ombrix 1.0.0"
    std::string download_time;  // local time, "2024-03-05 14:07:09 +01:00"; empty when unknown
    Paper paper = Paper::A4;
};

// The context of a report on `download`, made by `tool`, printed on `paper`: the download's own
// time when ombrix made the download (now, or recorded in the download.json of its result
// folder); none otherwise.
ReportContext MakeReportContext(const Download& download, std::string tool,
                                Paper paper = Paper::A4);

// "2024-03-05 14:07:09 +01:00": the local date, time and offset from UTC of seconds since
// 1970-01-01 00:00:00 UTC.
std::string LocalTimeText(int64_t seconds);

}  // namespace ombrix::inspection::report
