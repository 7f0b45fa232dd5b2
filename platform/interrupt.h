// The user asking a console program to stop: Ctrl-C, SIGINT, SIGTERM and SIGHUP (the terminal
// closed) on POSIX; Ctrl-C,
// Ctrl-Break and closing the console window on Windows.
//
// A program that must clean up before it ends (cancel a download, remove half-written output)
// cannot do that inside a signal handler. While an InterruptWatch lives, such a request only sets
// an event that an ordinary thread waits on; the program then stops in its own time and ends with
// the status it chooses. The handler itself does nothing but hand the request over: on POSIX it
// writes one byte to a pipe that a thread of the watch reads (a self-pipe); on Windows the system
// already calls the console handler on a thread of its own.
#pragma once

#include <memory>

#include "platform/events.h"

namespace ombrix::platform {

class InterruptWatch {
public:
    // Starts watching; null when the handlers cannot be installed. One watch at a time per process.
    static std::unique_ptr<InterruptWatch> install();
    // Stops watching and puts the previous handlers back.
    virtual ~InterruptWatch() = default;

    // A manual-reset event, set at the first request and left set.
    virtual const Event& requested() const = 0;
    // How many requests have come so far (a second Ctrl-C may mean "stop now").
    virtual int count() const = 0;
    // Windows ends a process soon after its console window was closed, whatever the handler does;
    // the handler holds that end back (for a few seconds at most) until the program says here that
    // its cleaning up is done. Nothing on POSIX.
    virtual void cleanup_done() = 0;
};

}  // namespace ombrix::platform
