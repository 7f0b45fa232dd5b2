// Where the converter's reasons go.
//
// Every conversion is given a log sink (base/log_sink.h) and tells it, one line each, why a
// document, folder or file could not be read or made, and what it did about a batch folder
// name that was taken. The folderize program gives LogFileSink(): the program is usually
// started by another program that only looks at the exit status, so the reason goes into the
// file "folderize.log" in the working directory for a person to read later, one entry a line:
// local date and time, the millisecond tick count, "wmain: " and the line. ombrix and the Python
// module give sinks of their own, and so leave no file behind.
#pragma once

#include <cstdint>

#include "base/log_sink.h"

namespace ombrix::folderize {

inline constexpr const char* kLogFileName = "folderize.log";

// The label every log message and argument error line begins with.
inline constexpr const char* kProgramLabel = "wmain";

// Appends one entry; the message is printf-style and ends with its own "\n". Returns 0 when the
// entry was written and -1 when the log file could not be opened or written (the entry is then
// lost; callers go on regardless). A symbolic link, folder or pipe under the log's name is not
// opened.
#if defined(__GNUC__)
[[gnu::format(printf, 1, 2)]]
#endif
int AppendLogEntry(const char* format, ...);

// The folderize program's sink: each line becomes an entry of folderize.log, after the program
// label and ": ", whatever its level.
ombrix::LogSink& LogFileSink();

// Formats a line (printf-style, without a line end) and gives it to `log`.
#if defined(__GNUC__)
[[gnu::format(printf, 3, 4)]]
#endif
void LogLine(ombrix::LogSink& log, ombrix::LogLevel level, const char* format, ...);

}  // namespace ombrix::folderize
