#include "folderize/batch_folder.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/number_text.h"
#include "folderize/log.h"
#include "folderize/text_formats.h"
#include "platform/files.h"
#include "platform/text.h"
#include "xmldoc/download_names.h"

namespace ombrix::folderize {

namespace names = xmldoc::names;

namespace {

constexpr const char* kLogFolderNotMade = "cannot create folder %s: %s";
constexpr const char* kLogFolderTaken =
    "folder %s is an earlier batch's in this run: this batch is written to %s";

// Seconds since 1970-01-01 00:00:00 UTC as calendar date and time. Done by the calendar arithmetic
// of <chrono> rather than the runtime's gmtime, which on some platforms refuses times before 1970:
// the files must not depend on the platform that wrote them.
BatchDateTime utc_date_time(int64_t seconds_since_epoch) {
    using namespace std::chrono;
    const sys_seconds when{seconds{seconds_since_epoch}};
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{when - day};
    return BatchDateTime{static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                         static_cast<int>(unsigned(date.day())), static_cast<int>(time.hours().count()),
                         static_cast<int>(time.minutes().count()),
                         static_cast<int>(time.seconds().count())};
}

// Writes `value` as printf's "%0<width>d" does, when it needs no sign and no more than `width`
// digits; false, with nothing written, for any other value.
bool put_padded(char*& out, int value, int width) {
    int limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    if (value < 0 || value >= limit) return false;
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out += width;
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` begins with the calendar form the gauges store, "2024-03-05T14:07:09", and no
// further digit follows it: then the scan of "%d-%d-%dT%d:%d:%d" reads exactly its six numbers,
// and the timestamp is the same characters with a space for the "T".
constexpr size_t kCalendarSize = 19;
bool is_calendar_form(std::string_view text) {
    if (text.size() < kCalendarSize || (text.size() > kCalendarSize && is_digit(text[kCalendarSize]))) {
        return false;
    }
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    for (size_t i = 0; i < kCalendarSize; ++i) {
        if (kShape[i] == 'd' ? !is_digit(text[i]) : text[i] != kShape[i]) return false;
    }
    return true;
}

int number_at(std::string_view text, size_t at, size_t digits) {
    int value = 0;
    for (size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace

std::optional<BatchDateTime> ParseBatchDateTime(std::string_view text) {
    if (is_calendar_form(text)) {
        return BatchDateTime{number_at(text, 0, 4),  number_at(text, 5, 2),  number_at(text, 8, 2),
                             number_at(text, 11, 2), number_at(text, 14, 2), number_at(text, 17, 2)};
    }
    if (text.find('T') != std::string_view::npos) {
        std::array<int64_t, 6> v{};
        if (ScanNumbers(text, "%d-%d-%dT%d:%d:%d", v) != 6) return std::nullopt;
        return BatchDateTime{static_cast<int>(v[0]), static_cast<int>(v[1]),
                             static_cast<int>(v[2]), static_cast<int>(v[3]),
                             static_cast<int>(v[4]), static_cast<int>(v[5])};
    }
    // The gauge stores the seconds as a 32-bit number.
    return utc_date_time(ombrix::ParseClassicInt(text));
}

BatchDateTime DateTimeOf(const xmldoc::Node& date_time) {
    if (!date_time) return BatchDateTime{};
    return ParseBatchDateTime(date_time.text()).value_or(BatchDateTime{});
}

BatchDateTime FromCalendarTime(const std::tm& calendar) {
    return BatchDateTime{calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday,
                         calendar.tm_hour,        calendar.tm_min,     calendar.tm_sec};
}

std::string FolderDateText(const BatchDateTime& when) {
    return FormatText("%04d%02d%02d", when.year, when.month, when.day);
}

std::string FolderTimeText(const BatchDateTime& when) {
    return FormatText("%02d%02d%02d", when.hour, when.minute, when.second);
}

void AppendTimestampText(std::string& out_text, const BatchDateTime& when) {
    // Every reading of a document has a timestamp, so the usual one (every field within its width)
    // is written digit by digit rather than through printf. Anything else (a year past 9999, a
    // negative field from a document that says so) is left to printf, which decides its text.
    char text[19];
    char* out = text;
    const auto separator = [&out](char c) {
        *out++ = c;
        return true;
    };
    if (put_padded(out, when.year, 4) && separator('-') && put_padded(out, when.month, 2) &&
        separator('-') && put_padded(out, when.day, 2) && separator(' ') &&
        put_padded(out, when.hour, 2) && separator(':') && put_padded(out, when.minute, 2) &&
        separator(':') && put_padded(out, when.second, 2)) {
        out_text.append(text, sizeof text);
        return;
    }
    out_text += FormatText("%04d-%02d-%02d %02d:%02d:%02d", when.year, when.month, when.day,
                           when.hour, when.minute, when.second);
}

void AppendTimestampOf(std::string& out, std::string_view date_time_text) {
    if (is_calendar_form(date_time_text)) {
        out.append(date_time_text.substr(0, 10)).append(1, ' ').append(date_time_text.substr(11, 8));
        return;
    }
    AppendTimestampText(out, ParseBatchDateTime(date_time_text).value_or(BatchDateTime{}));
}

std::string TimestampText(const BatchDateTime& when) {
    std::string text;
    AppendTimestampText(text, when);
    return text;
}

std::string BatchNumberText(std::string_view batch_name) {
    std::string digits(batch_name);
    for (char& c : digits) {
        if (c == 'B') c = '0';
    }
    return BatchNumberText(ombrix::ParseClassicInt(digits));
}

std::string BatchNumberText(int batch_number) { return FormatText("B%05d", batch_number); }

std::string SerialNumberText(std::string_view serial) {
    return FormatText("%07d", ombrix::ParseClassicInt(serial));
}

void DecideBatchGrouping(const xmldoc::Node& batch, BatchGrouping& grouping) {
    const xmldoc::Node root_batch = batch.select_single(names::kRootBatch);
    if (!root_batch) {
        grouping = {BatchGroupingMode::FreshBatch, 1};
    } else if (root_batch.text().find("root") != std::string::npos) {
        grouping = {BatchGroupingMode::RootBatch, 0};
    } else {
        grouping.mode = BatchGroupingMode::SubBatch;
        std::array<int64_t, 2> numbers{};
        if (ScanNumbers(batch.select_single(names::kBatchName).text(), "B%ds%d", numbers) == 2) {
            grouping.set_number = static_cast<int>(numbers[1]);
        }
    }
}

std::string RunFolders::Claim(const std::string& path) {
    if (claimed_.insert(path).second) return path;
    for (int suffix = 2;; ++suffix) {
        std::string next = path + "_" + std::to_string(suffix);
        if (claimed_.insert(next).second) return next;
    }
}

BatchFolder MakeBatchFolder(std::string_view output_prefix, std::string_view batch_number_text,
                            std::string_view serial_text, std::string_view date_text,
                            std::string_view time_text, RunFolders& run, ombrix::LogSink& log) {
    std::string named;
    named.append(output_prefix)
        .append(batch_number_text)
        .append("_")
        .append(serial_text)
        .append("_")
        .append(date_text)
        .append("_")
        .append(time_text);
    BatchFolder folder;
    folder.path = run.Claim(named);
    if (folder.path != named) {
        LogLine(log, ombrix::LogLevel::Warning, kLogFolderTaken, named.c_str(),
                folder.path.c_str());
    }
    const std::filesystem::path path = platform::path_from_utf8(folder.path);
    std::error_code error;
    std::filesystem::create_directory(path, error);
    // A folder already there is used again, but not a link to one: in a folder that others can
    // write into, that would send the files wherever its maker chose.
    if (!error && platform::is_plain_folder(path)) {
        folder.made = true;
    } else {
        if (!error) {
            std::error_code ignored;
            const bool link =
                std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
            error = std::make_error_code(link ? std::errc::too_many_symbolic_link_levels
                                              : std::errc::not_a_directory);
        }
        LogLine(log, ombrix::LogLevel::Error, kLogFolderNotMade, folder.path.c_str(),
                error.message().c_str());
    }
    return folder;
}

}  // namespace ombrix::folderize
