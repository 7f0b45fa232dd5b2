// A bounded wait for a lock: it ends when the lock is held, when a cancel event is set, or when a
// deadline passes. The session lock (session_lock.h) and a gauge's own lock (hid.h) take one, so
// that a caller can give up on a download that waits for another without leaving a thread blocked.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/events.h"

namespace ombrix::platform {

using LockClock = std::chrono::steady_clock;

struct LockWaitLimit {
    Event cancel;  // the wait ends once it is set; null: no cancel
    LockClock::time_point deadline = LockClock::time_point::max();  // max(): no limit
};

// A lock that is free is taken, whatever the limit says; the caller looks at its cancel next.
enum class LockWaitStatus {
    Held,       // the caller holds the lock
    Cancelled,  // `cancel` was set first
    TimedOut,   // `deadline` passed first
    Failed,     // the lock cannot be had at all
};

// What is left of the limit's time as a wait takes it: kWaitForever without a deadline, 0 once it
// has passed.
inline uint32_t remaining_ms(const LockWaitLimit& limit) {
    if (limit.deadline == LockClock::time_point::max()) return kWaitForever;
    const auto now = LockClock::now();
    if (limit.deadline <= now) return 0;
    // Rounded up, so that a wait never ends just before its deadline and finds it not yet passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit.deadline - now).count();
    return left >= static_cast<int64_t>(kWaitForever) ? kWaitForever - 1
                                                      : static_cast<uint32_t>(left);
}

}  // namespace ombrix::platform
