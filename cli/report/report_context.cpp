/*
 * Prepares the facts a report shows about its own making: the tool's name and the time of the
 * download. MakeReportContext takes the time stored with the download, else the input file's last
 * write time, else leaves it empty. LocalTimeText writes it in local time with the UTC offset,
 * which it gets by comparing the local and UTC calendar readings of one moment.
 */
#include "cli/report/report_context.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <ctime>

#include "platform/clock.h"

namespace ombrix::cli::report {

namespace {

// Days since 1970-01-01 of the calendar date in `t` (the offset of local time needs only the
// difference of two such dates).
int64_t DayNumber(const std::tm& t) {
    int64_t y = t.tm_year + 1900;
    const int m = t.tm_mon + 1;
    // The year is counted from March, so that a leap day comes last; January and February belong
    // to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
    // 1970-01-01 gives era 4, yoe 369 and doy 306: 584388 + 135080 - 719468 = 0.
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// Reads the fields as they stand, without a time zone; LocalTimeText uses only the difference of
// two results.
int64_t SecondsOfCalendar(const std::tm& t) {
    return DayNumber(t) * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

std::optional<int64_t> LastWritten(const std::filesystem::path& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    // The file clock's epoch is the library's own; its distance from now is the same on both clocks.
    const auto age = std::filesystem::file_time_type::clock::now() - written;
    const auto when = std::chrono::system_clock::now() -
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(age);
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

}  // namespace

std::string LocalTimeText(int64_t seconds) {
    const std::tm local = platform::local_calendar_time(seconds);
    std::tm utc{};
    if (!platform::utc_calendar_time(seconds, utc)) utc = local;
    const int64_t offset_minutes = (SecondsOfCalendar(local) - SecondsOfCalendar(utc)) / 60;
    // The sign is printed apart, since / and % of a negative number would give negative parts:
    // -210 minutes become '-', 03 and 30.
    const int64_t magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %c%02lld:%02lld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, offset_minutes < 0 ? '-' : '+',
                  static_cast<long long>(magnitude / 60), static_cast<long long>(magnitude % 60));
    return text;
}

ReportContext MakeReportContext(const Download& download, const std::filesystem::path& input,
                                std::string tool) {
    ReportContext context;
    context.tool = std::move(tool);
    if (download.downloaded_at) {
        context.download_time = LocalTimeText(*download.downloaded_at);
    } else if (const std::optional<int64_t> written = LastWritten(input)) {
        context.download_time = LocalTimeText(*written);
        context.download_time_from_file = true;
    }
    return context;
}

}  // namespace ombrix::cli::report
