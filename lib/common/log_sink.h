// Log lines with a level: what the library has to say to the developer of its host, beside the
// trace file (field diagnostics, lib/common/trace.h) and beside its results.
//
// The exported functions give the library StandardOutputLog(), which writes every line to standard
// output as hosts have always read it; a host that links the internal libraries gives its own
// sink (a download observer is one) and decides what to show, so that nobody needs to take the
// process's standard output away from the library.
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
    // given the sink; a sink must not block long, and must not call back into the library.
    virtual void Log(LogLevel level, std::string_view line) = 0;
};

// Writes each line and a line end to standard output and flushes it, whatever the level.
LogSink& StandardOutputLog();
// Drops every line.
LogSink& DiscardedLog();

}  // namespace ombrix
