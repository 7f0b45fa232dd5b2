#include "folderize/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "folderize/output_text.h"
#include "folderize/text_formats.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"

namespace folderize {

namespace {

// Entries lost since the process started: the log is the process's, and so is this count.
std::atomic<uint64_t> lost_entries{0};

}  // namespace

int AppendLogEntry(const char* format, ...) {
    // Entries of one process never interleave; other processes are not coordinated.
    static std::mutex log_lock;

    va_list args;
    va_start(args, format);
    // Formatted whole: entries name paths, and a cut path helps nobody.
    const std::string message = FormatTextV(format, args);
    va_end(args);

    std::lock_guard<std::mutex> hold(log_lock);
    // The working folder may be one that others write into too: a link planted under the log's
    // name is refused, never written through (nor a pipe waited on). The bytes are written as
    // they are, with CR LF made by hand, so that the file is the same on every platform.
    platform::OutputFile log;
    std::error_code error;
    if (!log.open(platform::path_from_utf8(kLogFileName), platform::OutputFile::Opening::Log,
                  error)) {
        lost_entries.fetch_add(1);
        return -1;
    }

    const std::tm now = platform::local_calendar_time_now();
    char when[32];
    if (std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &now) == 0) when[0] = '\0';
    // The tick count is printed as the signed 32-bit number it has always been in these files.
    const auto ticks = static_cast<int32_t>(platform::tick_count_ms());
    const std::string entry = std::string(when) + " " + std::to_string(ticks) + " " + message;
    const std::string bytes = StoredTextBytes(entry);
    const bool written = log.write(bytes, error);
    if (!log.close(error) || !written) {
        lost_entries.fetch_add(1);
        return -1;
    }
    return 0;
}

LostLogEntries::LostLogEntries() : start_(lost_entries.load()) {}

bool LostLogEntries::any() const { return lost_entries.load() != start_; }

}  // namespace folderize
