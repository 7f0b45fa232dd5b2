// What the Win32 wait functions need from a member of a wait set: a kernel handle.
#pragma once

#include <windows.h>

#include "platform/events.h"

namespace platform::win32 {

class HandleSource : public WaitSource {
public:
    virtual HANDLE handle() const = 0;
};

// The kernel handle of an event; null for a null event.
HANDLE event_handle(const Event& event);

}  // namespace platform::win32
