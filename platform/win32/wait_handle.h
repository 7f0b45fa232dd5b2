// What the Win32 wait functions need from a member of a wait set: a kernel handle.
#pragma once

#include <windows.h>

#include "platform/events.h"
#include "platform/lock_wait.h"

namespace ombrix::platform::win32 {

class HandleSource : public WaitSource {
public:
    virtual HANDLE handle() const = 0;
};

// The kernel handle of an event; null for a null event.
HANDLE event_handle(const Event& event);

// Waits for a mutex within `limit`. An abandoned mutex was held by a thread or program that
// ended: it is the caller's now.
LockWaitStatus wait_for_mutex(HANDLE mutex, const LockWaitLimit& limit);

}  // namespace ombrix::platform::win32
