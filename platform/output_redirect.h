// Sending what a part of the program prints on standard output to standard error for a while.
//
// A tool whose standard output is meant for scripts (the list of what it made) cannot let the
// library's own notes (the probe range messages of a download) land in between: while the guard
// lives, everything printed on standard output goes to standard error instead.
#pragma once

namespace platform {

class StandardOutputToError {
public:
    StandardOutputToError();   // flushes standard output, then points it at standard error
    ~StandardOutputToError();  // flushes, then points it back
    StandardOutputToError(const StandardOutputToError&) = delete;
    StandardOutputToError& operator=(const StandardOutputToError&) = delete;

private:
    int saved_ = -1;  // a duplicate of the original standard output; -1 when nothing was changed
};

}  // namespace platform
