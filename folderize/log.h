// The converter's log file, "folderize.log" in the working directory.
//
// Failures that happen after the command line has been accepted (a document that does not load,
// a folder or file that cannot be made) are not printed: the program is usually started by another
// program that only looks at the exit status, so the reason goes into this file for a person to
// read later. Each entry is one line: local date and time, the millisecond tick count, the message.
#pragma once

#include <cstdint>

namespace folderize {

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

// Whether an entry was lost (the log could not be opened or written) since the object was made.
// A caller that would send a person to the log for the reason of a failure asks first: a log that
// does not hold the reason is no place to send anyone.
class LostLogEntries {
public:
    LostLogEntries();
    bool any() const;

private:
    uint64_t start_;
};

}  // namespace folderize
