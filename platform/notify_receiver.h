// The host's side of the library's notifications: what a program gives a download in place of a
// window, and the function that handles each message.
//   POSIX: a CallbackNotifyTarget; the handler runs on the thread that delivers the message (the
//   download's read thread for message [1]).
//   Windows: a message-only window served by a thread of its own, as a host's window is served by
//   its GUI thread; the handler runs there, and SendMessageA returns once it has.
// Either way the handler must be quick and must not call back into a download.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/notify.h"

namespace ombrix::platform {

class NotifyReceiver {
public:
    using Handler = std::function<void(uint32_t message)>;
    // Null when the platform refuses (no window could be made).
    static std::unique_ptr<NotifyReceiver> create(Handler handler);
    virtual ~NotifyReceiver() = default;

    // What the download is given as its notification window.
    virtual NotifyTarget target() const = 0;
    // Returns once every message posted to the target before the call has been handled (at once
    // on POSIX, where a callback has no queue).
    virtual void Flush() = 0;
};

}  // namespace ombrix::platform
