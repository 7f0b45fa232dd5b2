#include "lib/common/log_sink.h"

#include <cstdio>

namespace ombrix {

namespace {

class StandardOutput final : public LogSink {
public:
    void Log(LogLevel, std::string_view line) override {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
};

class Discarded final : public LogSink {
public:
    void Log(LogLevel, std::string_view) override {}
};

}  // namespace

// Neither sink has state: one of each serves every caller.
LogSink& StandardOutputLog() {
    static StandardOutput sink;
    return sink;
}

LogSink& DiscardedLog() {
    static Discarded sink;
    return sink;
}

}  // namespace ombrix
