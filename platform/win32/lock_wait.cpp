#include "platform/lock_wait.h"

#include "platform/win32/wait_handle.h"

namespace ombrix::platform::win32 {

LockWaitStatus wait_for_mutex(HANDLE mutex, const LockWaitLimit& limit) {
    HANDLE handles[2] = {mutex, event_handle(limit.cancel)};
    const DWORD count = handles[1] ? 2 : 1;
    const uint32_t left = remaining_ms(limit);
    // The mutex first: when both are signalled, the lock is taken and the caller sees the cancel
    // at its next look, as it would a moment later.
    const DWORD r = WaitForMultipleObjects(count, handles, FALSE,
                                           left == kWaitForever ? INFINITE : left);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0) return LockWaitStatus::Held;
    if (r == WAIT_OBJECT_0 + 1) return LockWaitStatus::Cancelled;
    if (r == WAIT_TIMEOUT) return LockWaitStatus::TimedOut;
    return LockWaitStatus::Failed;
}

}  // namespace ombrix::platform::win32
