// Telling the host that something happened: window messages on Windows, a callback elsewhere.
#pragma once

#include <cstdint>

namespace ombrix::platform {

// Windows: the window (HWND). POSIX: a CallbackNotifyTarget*.
using NotifyTarget = void*;

// What a POSIX host gives in place of a window. The exported header declares the same layout for
// hosts; the callback receives the message number.
struct CallbackNotifyTarget {
    void (*on_message)(void* context, uint32_t message);
    void* context;
};

// Delivers `message` (both parameters 0) and returns when the target has handled it
// (SendMessageA). False for a null target.
bool send_notification(NotifyTarget target, uint32_t message);
// Queues `message` for the target (PostMessageA). A POSIX target has no queue: the callback runs
// on the calling thread before this returns.
bool post_notification(NotifyTarget target, uint32_t message);

}  // namespace ombrix::platform
