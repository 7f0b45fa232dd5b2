// What the POSIX wait functions need from a member of a wait set: a file descriptor to poll and
// the step that turns "ready" into "signalled" (an auto-reset event consumes its signal there).
#pragma once

#include <poll.h>

#include <atomic>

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

    // Whether a wait that includes this source should look a few times without blocking before it
    // sleeps, and what came of it when it did: `signalled` is true when this source ended the wait
    // while it was looking, false when the looking came to nothing and the wait went to sleep.
    //
    // A source that becomes ready within microseconds of a wait (worker thread 1 taking a report
    // it was handed, the next report of a gauge that sends them back to back) keeps its credit and
    // is looked for before sleeping; one that comes a millisecond later (the next report of a gauge
    // that paces them) loses it after a few looks, since every further look would cost system
    // calls and save nothing. Without credit a source is still tried on one wait in
    // kSpinProbeInterval, in case the pace has changed.
    bool worth_spinning() {
        if (spin_credit_.load(std::memory_order_relaxed) > 0) return true;
        return probes_.fetch_add(1, std::memory_order_relaxed) % kSpinProbeInterval == 0;
    }
    void record_spin(bool signalled) {
        if (signalled) {
            spin_credit_.store(kSpinCredit, std::memory_order_relaxed);
            return;
        }
        // Several threads may wait on one source (the cancel events): a lost decrement only
        // means one more look.
        const int credit = spin_credit_.load(std::memory_order_relaxed);
        if (credit > 0) spin_credit_.store(credit - 1, std::memory_order_relaxed);
    }

    // Looks in a row that came to nothing before a source stops being looked for.
    static constexpr int kSpinCredit = 4;
    static constexpr unsigned kSpinProbeInterval = 32;

private:
    std::atomic<int> spin_credit_{kSpinCredit};
    std::atomic<unsigned> probes_{0};
};

}  // namespace ombrix::platform::posix
