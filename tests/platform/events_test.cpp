/*
 * Exercises events, the waits over sets of them, and threads created suspended. Most tests follow
 * one path: create an event, put its waitable into a set, signal it from this thread or another,
 * and check the status and index that the wait returns. A zero timeout only polls the present
 * state, while a wait that another thread has to end gets a long limit, so a lost signal fails as
 * a timeout instead of hanging. Outside Windows a pipe's read end joins the sets too, which mixes
 * descriptors with events.
 */
#include "platform/events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/threads.h"

#ifndef _WIN32
#include <unistd.h>

#include "platform/posix/readable_source.h"
#endif

namespace {

using ombrix::platform::Event;
using ombrix::platform::ResetMode;
using ombrix::platform::WaitStatus;

// Limit in milliseconds for waits that are expected to succeed. They return as soon as the signal
// comes, so its length costs time only when a test fails.
constexpr uint32_t kBoundMs = 20000;

// Each case runs the same zero-timeout wait twice, so that the second result shows what the first
// one consumed. With auto events 1 and 2 set, the first wait returns 1 and resets only that one;
// the second then returns 2.
TEST(Events, ResetModesAndSelection) {
    struct Case {
        const char* name;
        std::vector<bool> manual;   // per member
        std::vector<bool> signal;   // which members are set before the waits
        WaitStatus first;
        // Compared only when the wait is signalled; in Timeout rows the index is not looked at.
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
            // Same order as the case's lists, so the index a wait reports is the position in them.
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
    // The member that is set comes first, so this shows that a null member fails the whole wait
    // even when a lower index is ready.
    EXPECT_EQ(ombrix::platform::wait_any({real.waitable(), null.waitable()}, 0).status, WaitStatus::Failed);
    EXPECT_EQ(ombrix::platform::wait_all({null.waitable()}, 0).status, WaitStatus::Failed);
    // An empty set is an error, not a timeout: nothing could ever end such a wait.
    EXPECT_EQ(ombrix::platform::wait_any({}, 0).status, WaitStatus::Failed);
}

// Sets are not counted: after two of them a single reset leaves the event clear.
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
    // One member of two is set, which would satisfy wait_any but not wait_all.
    EXPECT_EQ(ombrix::platform::wait_all({a.waitable(), b.waitable()}, 0).status, WaitStatus::Timeout);
    a.set();  // whether the timed-out wait took it differs between the platforms
    // Set from another thread, so the wait may begin with only the first event set and must then
    // go on until the second one arrives.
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
        // Whichever thread takes the gate's signal resets it, so the other stays blocked until the
        // gate is set again.
        if (ombrix::platform::wait_any({gate.waitable()}, kBoundMs).status == WaitStatus::Signalled) {
            ++released;
        }
        // Comes after the increment, so whoever sees this event also sees the count that goes with
        // it.
        finished.set();
    };
    std::thread t1(waiter), t2(waiter);
    gate.set();
    ASSERT_EQ(ombrix::platform::wait_any({finished.waitable()}, kBoundMs).status, WaitStatus::Signalled);
    // A count of 2 here would mean that one set had let both waiters through.
    EXPECT_EQ(released.load(), 1);
    gate.set();
    // The earlier wait consumed the first finish, so this one needs the second thread's own
    // signal.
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
        // The copy refers to the same underlying event, so setting it reaches the waitable kept
        // above after the original is gone.
        setter = e;
    }
    std::thread t([&] { setter.set(); });
    EXPECT_EQ(ombrix::platform::wait_any({kept}, kBoundMs).status, WaitStatus::Signalled);
    t.join();
}

#ifndef _WIN32
// A pipe whose read end is a member of a wait set, as a device's read is: a wait that holds it
// sleeps in poll() and an event's set has to reach it there.
class PipeMember {
public:
    PipeMember() {
        // A failed pipe leaves both ends at -1, which ok() reports and the destructor skips.
        if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
        source_ = std::make_shared<ombrix::platform::posix::ReadableSource>(fds_[0]);
    }
    ~PipeMember() {
        for (int fd : fds_) {
            if (fd >= 0) close(fd);
        }
    }
    // A copy would close the same two descriptors a second time.
    PipeMember(const PipeMember&) = delete;
    PipeMember& operator=(const PipeMember&) = delete;
    bool ok() const { return fds_[0] >= 0; }
    bool write_byte() const { return write(fds_[1], "x", 1) == 1; }
    // Takes one byte out, so that the read end stops being ready. On an empty pipe this would
    // block, so call it only after a write.
    bool read_byte() const {
        char c = 0;
        return read(fds_[0], &c, 1) == 1;
    }
    const ombrix::platform::Waitable& waitable() const { return source_; }

private:
    int fds_[2];
    ombrix::platform::Waitable source_;
};

// Two threads hand a turn back and forth through two auto-reset events, as the transport's
// threads hand over every report, with and without a descriptor in the waits: a set that comes
// while the other thread is just going to sleep must never be lost (a lost one ends in a
// timeout). Then a sleeping wait is ended by its descriptor and by a set, with the right index.
TEST(Events, HandOversReachSleepersOfEveryKindOfWait) {
    for (const bool with_descriptor : {false, true}) {
        SCOPED_TRACE(with_descriptor ? "events and a descriptor" : "events alone");
        PipeMember quiet;  // never readable
        ASSERT_TRUE(quiet.ok());
        const Event ping = Event::create(ResetMode::Auto);
        const Event pong = Event::create(ResetMode::Auto);
        // The event is always index 0 and the descriptor, if present, index 1; that is why both
        // loops below accept index 0 only.
        const auto set_of = [&](const Event& e) {
            std::vector<ombrix::platform::Waitable> set{e.waitable()};
            if (with_descriptor) set.push_back(quiet.waitable());
            return set;
        };
        constexpr int kTurns = 5000;
        std::atomic<int> answered{0};
        std::thread other([&] {
            const auto set = set_of(ping);
            for (int i = 0; i < kTurns; ++i) {
                const auto r = ombrix::platform::wait_any(set, kBoundMs);
                // Leaving early stops the answers, so the main thread's wait times out and the
                // counts below show the turn reached.
                if (r.status != WaitStatus::Signalled || r.index != 0) return;
                ++answered;
                pong.set();
            }
        });
        const auto set = set_of(pong);
        int turns = 0;
        for (; turns < kTurns; ++turns) {
            // The next ping is sent only after the last pong was taken, so neither event is set
            // twice without a wait between, and no signal can merge with another.
            ping.set();
            const auto r = ombrix::platform::wait_any(set, kBoundMs);
            if (r.status != WaitStatus::Signalled || r.index != 0) break;
        }
        other.join();
        EXPECT_EQ(turns, kTurns);
        EXPECT_EQ(answered.load(), kTurns);
    }

    PipeMember device;
    ASSERT_TRUE(device.ok());
    // Manual, so that one set still holds through all the later waits on this set.
    const Event cancel = Event::create(ResetMode::Manual);
    const std::vector<ombrix::platform::Waitable> set{cancel.waitable(), device.waitable()};
    std::thread writer([&] { device.write_byte(); });
    auto r = ombrix::platform::wait_any(set, kBoundMs);
    writer.join();
    EXPECT_EQ(r.status, WaitStatus::Signalled);
    EXPECT_EQ(r.index, 1u) << "the descriptor ended the wait";
    // With the byte gone the descriptor is no longer ready, and only the event can end the next
    // wait.
    ASSERT_TRUE(device.read_byte());
    std::thread setter([&] { cancel.set(); });
    r = ombrix::platform::wait_any(set, kBoundMs);
    setter.join();
    EXPECT_EQ(r.status, WaitStatus::Signalled);
    EXPECT_EQ(r.index, 0u) << "the set reached the wait sleeping in poll()";
    ASSERT_TRUE(device.write_byte());
    EXPECT_EQ(ombrix::platform::wait_any(set, kBoundMs).index, 0u) << "of two members ready, the lowest wins";
    // Both members are ready at once here: the event is still set and nobody has read the byte.
    EXPECT_EQ(ombrix::platform::wait_all(set, kBoundMs).status, WaitStatus::Signalled);
    EXPECT_TRUE(cancel.is_set()) << "a manual event stays set";
}
#endif

TEST(Threads, SuspendedThreadsRunOnlyWhenResumed) {
    std::atomic<bool> ran{false};
    {
        // The inner scope destroys the thread object without a resume, before the flag is checked.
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
    // Only the first resume succeeds; a thread already started cannot be started again.
    EXPECT_FALSE(t.resume());
    int32_t code = 0;
    ASSERT_TRUE(t.join(code));
    // The function's return value comes back as the exit code, with its negative sign intact.
    EXPECT_EQ(code, -203);
    EXPECT_TRUE(ran.load());
}

}  // namespace
