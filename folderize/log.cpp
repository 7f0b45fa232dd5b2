#include "folderize/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

#include "folderize/output_text.h"
#include "folderize/text_formats.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace folderize {

int AppendLogEntry(const char* format, ...) {
    // Entries of one process never interleave; other processes are not coordinated.
    static std::mutex log_lock;

    va_list args;
    va_start(args, format);
    // Formatted whole: entries name paths, and a cut path helps nobody.
    const std::string message = FormatTextV(format, args);
    va_end(args);

    std::lock_guard<std::mutex> hold(log_lock);
    // Binary, with CR LF written by hand, so that the file has the same bytes on every platform.
    std::ofstream log(platform::path_from_utf8(kLogFileName),
                      std::ios::out | std::ios::app | std::ios::binary);
    if (!log) return -1;

    const std::tm now = platform::local_calendar_time_now();
    char when[32];
    if (std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &now) == 0) when[0] = '\0';
    // The tick count is printed as the signed 32-bit number it has always been in these files.
    const auto ticks = static_cast<int32_t>(platform::tick_count_ms());
    const std::string entry = std::string(when) + " " + std::to_string(ticks) + " " + message;
    const std::string bytes = StoredTextBytes(entry);
    log.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return 0;
}

}  // namespace folderize
