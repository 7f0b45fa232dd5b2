// What the POSIX wait functions need from a member of a wait set that is not an event: a file
// descriptor to poll and the step that turns "ready" into "signalled". Events are the wait
// functions' own (events.cpp) and need no descriptor.
#pragma once

#include <poll.h>

#include "platform/events.h"

namespace ombrix::platform::posix {

class PollSource : public WaitSource {
public:
    // The descriptor to poll; -1 for a source that never becomes ready.
    virtual int poll_fd() const = 0;
    virtual short poll_events() const { return POLLIN; }
    // Called after poll() reported the descriptor ready. True when the wait is satisfied; false
    // when another waiter took the signal first and the wait goes on.
    virtual bool claim() = 0;
};

}  // namespace ombrix::platform::posix
