#include "platform/events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/threads.h"

namespace {

using ombrix::platform::Event;
using ombrix::platform::ResetMode;
using ombrix::platform::WaitStatus;

constexpr uint32_t kBoundMs = 20000;

TEST(Events, ResetModesAndSelection) {
    struct Case {
        const char* name;
        std::vector<bool> manual;   // per member
        std::vector<bool> signal;   // which members are set before the waits
        WaitStatus first;
        size_t first_index;
        WaitStatus second;          // the same wait again, at once
        size_t second_index;
    };
    const Case cases[] = {
        {"auto resets on wait", {false}, {true}, WaitStatus::Signalled, 0, WaitStatus::Timeout, 0},
        {"manual stays set", {true}, {true}, WaitStatus::Signalled, 0, WaitStatus::Signalled, 0},
        {"nothing set times out", {false, true}, {false, false}, WaitStatus::Timeout, 0,
         WaitStatus::Timeout, 0},
        {"lowest index wins, then the next", {false, false, false}, {false, true, true},
         WaitStatus::Signalled, 1, WaitStatus::Signalled, 2},
        {"manual before auto keeps winning", {true, false}, {true, true}, WaitStatus::Signalled, 0,
         WaitStatus::Signalled, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Event> events;
        std::vector<ombrix::platform::Waitable> set;
        for (size_t i = 0; i < c.manual.size(); ++i) {
            events.push_back(Event::create(c.manual[i] ? ResetMode::Manual : ResetMode::Auto));
            ASSERT_TRUE(events.back());
            if (c.signal[i]) {
                ASSERT_TRUE(events.back().set());
            }
            set.push_back(events.back().waitable());
        }
        const auto a = ombrix::platform::wait_any(set, 0);
        EXPECT_EQ(a.status, c.first);
        if (a.status == WaitStatus::Signalled) {
            EXPECT_EQ(a.index, c.first_index);
        }
        const auto b = ombrix::platform::wait_any(set, 0);
        EXPECT_EQ(b.status, c.second);
        if (b.status == WaitStatus::Signalled) {
            EXPECT_EQ(b.index, c.second_index);
        }
    }
}

TEST(Events, NullEventsFailEverything) {
    const Event null;
    EXPECT_FALSE(null.set());
    EXPECT_FALSE(null.reset());
    EXPECT_FALSE(null.is_set());
    const Event real = Event::create(ResetMode::Auto);
    real.set();
    EXPECT_EQ(ombrix::platform::wait_any({real.waitable(), null.waitable()}, 0).status, WaitStatus::Failed);
    EXPECT_EQ(ombrix::platform::wait_all({null.waitable()}, 0).status, WaitStatus::Failed);
    EXPECT_EQ(ombrix::platform::wait_any({}, 0).status, WaitStatus::Failed);
}

TEST(Events, ManualResetAndSetTwice) {
    const Event e = Event::create(ResetMode::Manual);
    EXPECT_TRUE(e.set());
    EXPECT_TRUE(e.set());
    EXPECT_TRUE(e.is_set());
    EXPECT_TRUE(e.reset());
    EXPECT_FALSE(e.is_set());
    EXPECT_EQ(ombrix::platform::wait_any({e.waitable()}, 0).status, WaitStatus::Timeout);
}

TEST(Events, WaitAllNeedsEveryMemberAndConsumesAutoEvents) {
    const Event a = Event::create(ResetMode::Auto);
    const Event b = Event::create(ResetMode::Auto);
    a.set();
    EXPECT_EQ(ombrix::platform::wait_all({a.waitable(), b.waitable()}, 0).status, WaitStatus::Timeout);
    a.set();  // whether the timed-out wait took it differs between the platforms
    std::thread setter([&] { b.set(); });
    EXPECT_EQ(ombrix::platform::wait_all({a.waitable(), b.waitable()}, kBoundMs).status,
              WaitStatus::Signalled);
    setter.join();
    EXPECT_FALSE(a.is_set());
    EXPECT_FALSE(b.is_set());
}

TEST(Events, OneAutoSignalReleasesOneWaiter) {
    const Event gate = Event::create(ResetMode::Auto);
    const Event finished = Event::create(ResetMode::Auto);
    std::atomic<int> released{0};
    auto waiter = [&] {
        if (ombrix::platform::wait_any({gate.waitable()}, kBoundMs).status == WaitStatus::Signalled) {
            ++released;
        }
        finished.set();
    };
    std::thread t1(waiter), t2(waiter);
    gate.set();
    ASSERT_EQ(ombrix::platform::wait_any({finished.waitable()}, kBoundMs).status, WaitStatus::Signalled);
    EXPECT_EQ(released.load(), 1);
    gate.set();
    ASSERT_EQ(ombrix::platform::wait_any({finished.waitable()}, kBoundMs).status, WaitStatus::Signalled);
    t1.join();
    t2.join();
    EXPECT_EQ(released.load(), 2);
}

TEST(Events, EventOutlivesItsCreator) {
    // A thread keeps waiting on an event its creator no longer holds; a late set reaches it.
    ombrix::platform::Waitable kept;
    Event setter;
    {
        const Event e = Event::create(ResetMode::Auto);
        kept = e.waitable();
        setter = e;
    }
    std::thread t([&] { setter.set(); });
    EXPECT_EQ(ombrix::platform::wait_any({kept}, kBoundMs).status, WaitStatus::Signalled);
    t.join();
}

TEST(Threads, SuspendedThreadsRunOnlyWhenResumed) {
    std::atomic<bool> ran{false};
    {
        ombrix::platform::Thread never = ombrix::platform::Thread::create_suspended([&] {
            ran = true;
            return 1;
        });
        ASSERT_TRUE(never);
        int32_t code = 0;
        EXPECT_FALSE(never.join(code)) << "a thread that was never resumed has no exit code";
    }
    EXPECT_FALSE(ran.load()) << "a thread destroyed before resume must not run";

    ombrix::platform::Thread t = ombrix::platform::Thread::create_suspended([&] {
        ran = true;
        return -203;
    });
    EXPECT_TRUE(t.resume());
    EXPECT_FALSE(t.resume());
    int32_t code = 0;
    ASSERT_TRUE(t.join(code));
    EXPECT_EQ(code, -203);
    EXPECT_TRUE(ran.load());
}

}  // namespace
