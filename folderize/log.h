// The converter's log file, "folderize.log" in the working directory.
//
// Failures that happen after the command line has been accepted (a document that does not load,
// a folder or file that cannot be made) are not printed: the program is usually started by another
// program that only looks at the exit status, so the reason goes into this file for a person to
// read later. Each entry is one line: local date and time, the millisecond tick count, the message.
#pragma once

namespace folderize {

inline constexpr const char* kLogFileName = "folderize.log";

// The label every log message and argument error line begins with.
inline constexpr const char* kProgramLabel = "wmain";

// Appends one entry; the message is printf-style and ends with its own "\n". Returns 0 when the
// entry was written and -1 when the log file could not be opened (the entry is then lost; callers
// go on regardless).
#if defined(__GNUC__)
[[gnu::format(printf, 1, 2)]]
#endif
int AppendLogEntry(const char* format, ...);

}  // namespace folderize
