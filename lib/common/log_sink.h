// The library's log lines (the interface and its levels are base/log_sink.h, which the converter
// shares): what the library has to say to the developer of its host, beside the trace file (field
// diagnostics, lib/common/trace.h) and beside its results.
//
// The exported functions give the library StandardOutputLog(), which writes every line to standard
// output as hosts have always read it; a host that links the internal libraries gives its own
// sink (a download observer is one) and decides what to show, so that nobody needs to take the
// process's standard output away from the library.
#pragma once

#include "base/log_sink.h"

namespace ombrix {

// Writes each line and a line end to standard output and flushes it, whatever the level.
LogSink& StandardOutputLog();

}  // namespace ombrix
