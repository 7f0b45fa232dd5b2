// Whether a process has ended (POSIX, Linux's pidfd): for tests that a program and what it
// started are gone. A process killed a moment ago may still be on its way out, so this waits for
// its end, up to a bound, as an event rather than a sleep.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace ombrix_test_support {

// Whether `pid` ends (is gone, or a zombie: dead, waiting to be reaped) within `bound`.
inline bool EndsWithin(pid_t pid, std::chrono::milliseconds bound) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd ended{fd, POLLIN, 0};
    const bool done = poll(&ended, 1, static_cast<int>(bound.count())) == 1;
    close(fd);
    return done;
}

}  // namespace ombrix_test_support
