// Keeping what a part of the program prints on standard output from reaching it for a while.
//
// A tool whose standard output is meant for scripts (the list of what it made) and whose standard
// error is meant for people cannot let the library's notes for host developers (the probe range
// messages of a climate download, for one) land in either: while the guard lives, whatever is
// printed on standard output goes nowhere.
#pragma once

namespace platform {

class StandardOutputDiscarded {
public:
    StandardOutputDiscarded();   // flushes standard output, then points it at the null device
    ~StandardOutputDiscarded();  // flushes, then points it back
    StandardOutputDiscarded(const StandardOutputDiscarded&) = delete;
    StandardOutputDiscarded& operator=(const StandardOutputDiscarded&) = delete;

private:
    int saved_ = -1;  // a duplicate of the original standard output; -1 when nothing was changed
};

}  // namespace platform
