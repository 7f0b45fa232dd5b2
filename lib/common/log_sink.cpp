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

}  // namespace

// It has no state: one serves every caller.
LogSink& StandardOutputLog() {
    static StandardOutput sink;
    return sink;
}

}  // namespace ombrix
