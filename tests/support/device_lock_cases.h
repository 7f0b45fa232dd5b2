// A gauge's own lock waited for within a limit, the same for every kind of device that has one:
// while another opening holds it, a cancel or the deadline ends the wait without the lock, and
// once the holder lets go the wait takes it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/events.h"
#include "platform/hid.h"

namespace test_support {

inline void ExpectDeviceLockWaitsWithinTheirLimits(ombrix::platform::HidDevice& holder,
                                                   ombrix::platform::HidDevice& waiter) {
    constexpr auto kBound = std::chrono::seconds(20);
    constexpr auto kShortDeadline = std::chrono::milliseconds(100);
    ASSERT_TRUE(holder.lock_exclusive());

    ombrix::platform::LockWaitLimit cancelled;
    cancelled.cancel = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
    std::future<ombrix::platform::LockWaitStatus> waited = std::async(
        std::launch::async, [&] { return waiter.lock_exclusive_within(cancelled); });
    cancelled.cancel.set();
    ASSERT_EQ(waited.wait_for(kBound), std::future_status::ready) << "a cancel did not end it";
    EXPECT_EQ(waited.get(), ombrix::platform::LockWaitStatus::Cancelled);

    ombrix::platform::LockWaitLimit short_deadline;
    const auto start = ombrix::platform::LockClock::now();
    short_deadline.deadline = start + kShortDeadline;
    EXPECT_EQ(waiter.lock_exclusive_within(short_deadline), ombrix::platform::LockWaitStatus::TimedOut);
    EXPECT_GE(ombrix::platform::LockClock::now() - start, kShortDeadline) << "ended early";

    ombrix::platform::LockWaitLimit generous;
    generous.cancel = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
    generous.deadline = ombrix::platform::LockClock::now() + kBound;
    waited = std::async(std::launch::async,
                        [&] { return waiter.lock_exclusive_within(generous); });
    holder.unlock_exclusive();
    ASSERT_EQ(waited.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(waited.get(), ombrix::platform::LockWaitStatus::Held);
    waiter.unlock_exclusive();
    EXPECT_TRUE(holder.lock_exclusive()) << "the waits given up hold nothing";
    holder.unlock_exclusive();
}

}  // namespace test_support
