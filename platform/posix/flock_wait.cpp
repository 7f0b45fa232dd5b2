#include "platform/posix/flock_wait.h"

#include <errno.h>
#include <sys/file.h>

#include <algorithm>

namespace ombrix::platform::posix {

namespace {

// The pauses between tries grow from the first to the longest: a lock that is let go soon is
// taken soon, and one held for minutes costs a try a tenth of a second.
constexpr uint32_t kFirstPauseMs = 2;
constexpr uint32_t kLongestPauseMs = 100;

}  // namespace

LockWaitStatus flock_within(int fd, const LockWaitLimit& limit) {
    if (!limit.cancel && limit.deadline == LockClock::time_point::max()) {
        while (flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) return LockWaitStatus::Failed;
        }
        return LockWaitStatus::Held;
    }
    uint32_t pause = kFirstPauseMs;
    for (;;) {
        // A free lock is taken even when the cancel is set already, as a kernel wait that finds
        // both signalled takes its first: the caller looks at its cancel next.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockWaitStatus::Held;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return LockWaitStatus::Failed;
        if (limit.cancel.is_set()) return LockWaitStatus::Cancelled;
        const uint32_t left = remaining_ms(limit);
        if (left == 0) return LockWaitStatus::TimedOut;
        const uint32_t wait = std::min(pause, left);
        if (limit.cancel) {
            if (wait_any({limit.cancel.waitable()}, wait).status == WaitStatus::Failed) {
                return LockWaitStatus::Failed;
            }
        } else {
            sleep_ms(wait);
        }
        pause = std::min(pause * 2, kLongestPauseMs);
    }
}

}  // namespace ombrix::platform::posix
