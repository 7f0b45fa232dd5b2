#include "inspection/report/report_context.h"

#include <cstdio>
#include <ctime>

#include "inspection/export/download_time.h"
#include "platform/clock.h"

namespace ombrix::inspection::report {

std::string LocalTimeText(int64_t seconds) {
    const std::tm local = platform::local_calendar_time(seconds);
    std::tm utc{};
    if (!platform::utc_calendar_time(seconds, utc)) utc = local;
    const int64_t offset_minutes = (SecondsOfCalendar(local) - SecondsOfCalendar(utc)) / 60;
    const int64_t magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %c%02lld:%02lld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, offset_minutes < 0 ? '-' : '+',
                  static_cast<long long>(magnitude / 60), static_cast<long long>(magnitude % 60));
    return text;
}

ReportContext MakeReportContext(const Download& download, std::string tool, Paper paper) {
    ReportContext context;
    context.tool = std::move(tool);
    context.paper = paper;
    // Only a download that ombrix made knows its time: a file's modification time is when it was
    // last copied or written, which a reader would take for the download's.
    if (download.downloaded_at) context.download_time = LocalTimeText(*download.downloaded_at);
    return context;
}

}  // namespace ombrix::inspection::report
