#include "folderize/log.h"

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

namespace ombrix::folderize {

namespace {

class LogFile final : public ombrix::LogSink {
public:
    void Log(ombrix::LogLevel, std::string_view line) override {
        AppendLogEntry("%s: %.*s\n", kProgramLabel, static_cast<int>(line.size()), line.data());
    }
};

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
    if (!log.close(error) || !written) return -1;
    return 0;
}

ombrix::LogSink& LogFileSink() {
    // It has no state of its own: AppendLogEntry keeps entries apart.
    static LogFile sink;
    return sink;
}

void LogLine(ombrix::LogSink& log, ombrix::LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = FormatTextV(format, args);
    va_end(args);
    log.Log(level, line);
}

}  // namespace ombrix::folderize
