#include "base/log_sink.h"

namespace ombrix {

namespace {

class Discarded final : public LogSink {
public:
    void Log(LogLevel, std::string_view) override {}
};

}  // namespace

// It has no state: one serves every caller.
LogSink& DiscardedLog() {
    static Discarded sink;
    return sink;
}

}  // namespace ombrix
