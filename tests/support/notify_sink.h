// A host's notification target for the library's messages: the platform's NotifyReceiver (a
// callback on POSIX, a message-only window on a thread of its own on Windows), made or the test
// fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/notify.h"

namespace ombrix::testing {

class NotifySink {
public:
    using Handler = std::function<void(uint32_t message)>;
    explicit NotifySink(Handler handler);
    ~NotifySink();
    NotifySink(const NotifySink&) = delete;
    NotifySink& operator=(const NotifySink&) = delete;

    // What the library is given in place of the host's window.
    platform::NotifyTarget target() const;
    // Returns once every message posted to the target before the call has been handled.
    void Flush();

    struct Window;

private:
    std::unique_ptr<Window> window_;
};

}  // namespace ombrix::testing
