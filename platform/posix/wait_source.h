// What the POSIX wait functions need from a member of a wait set: a file descriptor to poll and
// the step that turns "ready" into "signalled" (an auto-reset event consumes its signal there).
#pragma once

#include <poll.h>

#include "platform/events.h"

namespace platform::posix {

class PollSource : public WaitSource {
public:
    // The descriptor to poll; -1 for a source that never becomes ready.
    virtual int poll_fd() const = 0;
    virtual short poll_events() const { return POLLIN; }
    // Called after poll() reported the descriptor ready. True when the wait is satisfied; false
    // when another waiter took the signal first and the wait goes on.
    virtual bool claim() = 0;

    // Whether a wait that includes this source should look a few times without blocking before it
    // sleeps, and what came of it when it did: `signalled` is true when this source ended the wait
    // while it was looking, false when the looking came to nothing and the wait went to sleep.
    // Sources that keep no such record are never worth the look on their own account.
    virtual bool worth_spinning() { return false; }
    virtual void record_spin(bool /*signalled*/) {}
};

}  // namespace platform::posix
