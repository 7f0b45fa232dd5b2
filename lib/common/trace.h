// The library's trace sink.
//
// Every operation of the library reports what it does through trace(), printf-style, with a label
// naming the operation first ("%s: line %d: wait failed\n"). By default the traces are discarded
// before any formatting happens. When the environment variable OMBRIX_TRACE names a file (or "-"
// for standard error) at the first trace, they are appended there, each line stamped with the time
// and the id of the thread that wrote it: what a field engineer needs when a gauge misbehaves.
// Traces never carry anything secret.
#pragma once

namespace ombrix {

#if defined(__GNUC__)
[[gnu::format(printf, 1, 2)]]
#endif
void trace(const char* format, ...);

// Whether traces go anywhere; decided once per process.
bool trace_enabled();

}  // namespace ombrix
