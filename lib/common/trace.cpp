/*
 * Writes printf-style trace lines to the target named by OMBRIX_TRACE. Both public functions go
 * through sink(), whose first call reads the variable, so a later change to it has no effect. Each
 * line is formatted on the calling thread's own stack, and the mutex covers just the output to the
 * shared stream.
 */
#include "lib/common/trace.h"

#include "platform/clock.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ombrix {

namespace {

// The sink is opened at the first trace and kept for the life of the process: one file, one lock.
class TraceSink {
public:
    TraceSink() {
        const char* target = std::getenv("OMBRIX_TRACE");
        if (!target || !*target) return;
        if (std::string(target) == "-") {
            file_ = stderr;
        } else {
            file_ = std::fopen(target, "a");
            // Stays false for stderr, which the destructor must not close; a failed open leaves
            // file_ null and tracing off.
            owned_ = file_ != nullptr;
        }
    }
    ~TraceSink() {
        if (owned_) std::fclose(file_);
    }
    TraceSink(const TraceSink&) = delete;
    TraceSink& operator=(const TraceSink&) = delete;

    bool enabled() const { return file_ != nullptr; }

    void write(const char* format, va_list args) {
        char text[2048];
        // Text beyond 2047 characters is cut, its final newline included; the check before the
        // flush adds one back.
        std::vsnprintf(text, sizeof text, format, args);

        const auto now = std::chrono::system_clock::now();
        // strftime has no milliseconds, so they are taken separately: 5123 ms since the epoch
        // gives 123.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            now.time_since_epoch()).count() % 1000;
        const std::tm local =
            platform::local_calendar_time(std::chrono::system_clock::to_time_t(now));
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
        const size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000;

        std::lock_guard<std::mutex> lock(mutex_);
        std::fprintf(file_, "%s.%03d [%05zu] %s", stamp, static_cast<int>(ms), thread, text);
        const size_t len = std::char_traits<char>::length(text);
        if (len == 0 || text[len - 1] != '\n') std::fputc('\n', file_);
        std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::mutex mutex_;
};

TraceSink& sink() {
    static TraceSink instance;
    return instance;
}

}  // namespace

bool trace_enabled() { return sink().enabled(); }

void trace(const char* format, ...) {
    TraceSink& s = sink();
    if (!s.enabled()) return;
    va_list args;
    va_start(args, format);
    s.write(format, args);
    va_end(args);
}

}  // namespace ombrix
