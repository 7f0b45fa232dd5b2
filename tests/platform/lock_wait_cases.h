// The session lock's wait within a limit, the same on every platform: a cancel or the deadline ends
// it without the lock, a release lets it through, and a wait that gave up holds nothing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/events.h"
#include "platform/session_lock.h"

namespace lock_wait_test {

constexpr uint32_t kBoundMs = 20000;

// Holds a lock on a thread of its own (a mutex is let go by the thread that took it) until told
// to let go.
class HoldingThread {
public:
    explicit HoldingThread(ombrix::platform::SessionLock& lock) {
        thread_ = std::thread([this, &lock] {
            if (!lock.lock()) return;
            held_.set();
            ombrix::platform::wait_any({release_.waitable()});
            lock.unlock();
        });
    }
    ~HoldingThread() { Release(); }
    bool Held() const {
        return ombrix::platform::wait_any({held_.waitable()}, kBoundMs).status ==
               ombrix::platform::WaitStatus::Signalled;
    }
    void Release() {
        release_.set();
        if (thread_.joinable()) thread_.join();
    }

private:
    ombrix::platform::Event held_ = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
    ombrix::platform::Event release_ = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
    std::thread thread_;
};

inline void ExpectWaitsWithinTheirLimits(const std::string& name) {
    enum class Then { Cancel, Deadline, Release };
    struct Case {
        const char* what;
        bool same_object;  // the holder uses the waiter's own lock object, on another thread
        Then then;
        ombrix::platform::LockWaitStatus expected;
    };
    const Case cases[] = {
        {"cancelled, another object holds it", false, Then::Cancel, ombrix::platform::LockWaitStatus::Cancelled},
        {"cancelled, another thread holds it", true, Then::Cancel, ombrix::platform::LockWaitStatus::Cancelled},
        {"deadline, another object holds it", false, Then::Deadline, ombrix::platform::LockWaitStatus::TimedOut},
        {"deadline, another thread holds it", true, Then::Deadline, ombrix::platform::LockWaitStatus::TimedOut},
        {"released, another object held it", false, Then::Release, ombrix::platform::LockWaitStatus::Held},
        {"released, another thread held it", true, Then::Release, ombrix::platform::LockWaitStatus::Held},
    };
    constexpr auto kShortDeadline = std::chrono::milliseconds(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<ombrix::platform::SessionLock> ours = ombrix::platform::SessionLock::create(name);
        const std::unique_ptr<ombrix::platform::SessionLock> theirs = ombrix::platform::SessionLock::create(name);
        ASSERT_TRUE(ours && theirs);
        auto holder = std::make_unique<HoldingThread>(c.same_object ? *ours : *theirs);
        ASSERT_TRUE(holder->Held());

        ombrix::platform::LockWaitLimit limit;
        limit.cancel = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
        const auto start = ombrix::platform::LockClock::now();
        limit.deadline = c.then == Then::Deadline
                             ? start + kShortDeadline
                             : start + std::chrono::milliseconds(kBoundMs);
        std::future<ombrix::platform::LockWaitStatus> waited = std::async(std::launch::async, [&] {
            const ombrix::platform::LockWaitStatus status = ours->lock_within(limit);
            if (status == ombrix::platform::LockWaitStatus::Held) ours->unlock();
            return status;
        });
        if (c.then == Then::Cancel) limit.cancel.set();
        if (c.then == Then::Release) holder->Release();
        ASSERT_EQ(waited.wait_for(std::chrono::milliseconds(kBoundMs)), std::future_status::ready);
        EXPECT_EQ(waited.get(), c.expected);
        if (c.then == Then::Deadline) {
            EXPECT_GE(ombrix::platform::LockClock::now() - start, kShortDeadline) << "ended early";
        }

        // A wait that gave up holds nothing: once the holder lets go, anybody takes the lock.
        holder.reset();
        ombrix::platform::LockWaitLimit bounded;
        bounded.deadline = ombrix::platform::LockClock::now() + std::chrono::milliseconds(kBoundMs);
        for (ombrix::platform::SessionLock* lock : {ours.get(), theirs.get()}) {
            ASSERT_EQ(lock->lock_within(bounded), ombrix::platform::LockWaitStatus::Held);
            lock->unlock();
        }
    }
}

}  // namespace lock_wait_test
