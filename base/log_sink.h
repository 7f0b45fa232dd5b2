// Log lines with a level: what the library and the converter have to say to whoever runs them,
// beside their results. The library gives its lines to a sink its host chooses
// (lib/common/log_sink.h: standard output for the exported functions); the converter gives its
// reasons to one too, which the folderize program turns into folderize.log and ombrix and the
// Python module into their own words.
#pragma once

#include <string_view>

namespace ombrix {

enum class LogLevel {
    Debug,    // the library's own working, for its developers
    Info,     // worth knowing, nothing wrong
    Warning,  // something in the data or the call is off; the operation goes on
    Error,    // the operation could not do what was asked
};

class LogSink {
public:
    virtual ~LogSink() = default;
    // One line without its line end. May be called from any thread of the operation that was
    // given the sink; a sink must not block long, and must not call back into the operation.
    virtual void Log(LogLevel level, std::string_view line) = 0;
};

// Drops every line.
LogSink& DiscardedLog();

}  // namespace ombrix
