#include <errno.h>
#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/events.h"
#include "platform/posix/wait_source.h"

namespace ombrix::platform {

namespace {

// The transport hands every report from thread to thread through events, several times per
// report. So an event is a flag in memory: setting one that nobody sleeps on, and waiting for one
// that is already set, cost no system call. Only a thread that finds nothing to take goes to
// sleep, and only a set that finds a sleeper wakes one: on a futex when the wait set holds events
// alone, on the thread's own wake descriptor when it also holds descriptors to poll (a device's
// read), so that one poll() both watches them and sleeps.

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class Deadline {
public:
    explicit Deadline(uint32_t timeout_ms)
        : forever_(timeout_ms == kWaitForever),
          end_ns_(forever_ ? 0 : now_ns() + int64_t{timeout_ms} * 1'000'000) {}

    bool forever() const { return forever_; }
    bool passed() const { return !forever_ && now_ns() >= end_ns_; }
    // What is left, in poll()'s milliseconds rounded up (so that a wait never wakes early and
    // looks again with nothing left to wait); -1 waits for ever.
    int poll_ms() const {
        if (forever_) return -1;
        const int64_t left = std::max<int64_t>(end_ns_ - now_ns(), 0);
        return static_cast<int>(std::min<int64_t>((left + 999'999) / 1'000'000, 0x7FFFFFFF));
    }
    // What is left for a futex; false when nothing is.
    bool left(timespec& out) const {
        const int64_t left = end_ns_ - now_ns();
        if (left <= 0) return false;
        out = timespec{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        return true;
    }

private:
    bool forever_;
    int64_t end_ns_;
};

// One waiting thread as the events it waits on see it. A setter wakes it under the event's lock,
// and the waiter leaves every event's list under that lock before it goes, so a setter never
// touches a sleeper that has gone.
class Sleeper {
public:
    // `wake_fd`: the thread's wake descriptor when its wait polls descriptors; -1 to sleep on the
    // futex.
    explicit Sleeper(int wake_fd) : wake_fd_(wake_fd) {}
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    // Before the waiter looks at its members: a set from now on is not missed.
    void look() { state_.store(kLooking); }
    // After it found nothing: false when a set came in between, and the waiter looks again at
    // once instead of sleeping.
    bool fall_asleep() {
        uint32_t expected = kLooking;
        return state_.compare_exchange_strong(expected, kAsleep);
    }
    // Sleeps on the futex until woken or the deadline; a spurious return only means another look.
    void sleep(const Deadline& deadline) {
        timespec left{};
        if (!deadline.forever() && !deadline.left(left)) return;
        syscall(SYS_futex, word(), FUTEX_WAIT_PRIVATE, kAsleep, deadline.forever() ? nullptr : &left,
                nullptr, 0);
    }
    // Called by a setter, under the lock of the event it set: true when the sleeper is really
    // asleep and needs notify(), the only step that costs the setter a system call. The setter
    // pins it first, so that it stays while notify() runs outside the lock.
    bool mark_woken() { return state_.exchange(kWoken) == kAsleep; }
    void pin() { pins_.fetch_add(1); }
    void notify() {
        if (wake_fd_ >= 0) {
            const uint64_t one = 1;
            while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
            }
        } else {
            syscall(SYS_futex, word(), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        }
        pins_.fetch_sub(1);
    }
    // Once the sleeper has left every event's list: waits for the setters that pinned it before
    // (each is a few instructions from done).
    void wait_unpinned() const {
        while (pins_.load() != 0) sched_yield();
    }

private:
    static constexpr uint32_t kLooking = 0;
    static constexpr uint32_t kWoken = 1;
    static constexpr uint32_t kAsleep = 2;
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free);

    uint32_t* word() { return reinterpret_cast<uint32_t*>(&state_); }

    std::atomic<uint32_t> state_{kLooking};
    std::atomic<int> pins_{0};
    const int wake_fd_;
};

class EventSource final : public WaitSource {
public:
    explicit EventSource(ResetMode mode) : mode_(mode) {}
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    void set() {
        // Already set: whoever set it woke the sleepers of then, and a waiter that came later
        // finds the flag. An auto-reset event set twice releases one waiter, as the kernel's does.
        if (signalled_.exchange(true)) return;
        // A waiter counts itself in before it looks at the flag, and this looks at the count after
        // setting the flag: one of the two sees the other.
        if (sleeping_.load() == 0) return;
        // The sleepers are woken outside the lock, so that one that has just woken does not find
        // the lock held when it leaves the list (usually a single one; more are woken in it).
        std::array<Sleeper*, 4> woken;
        size_t count = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (Sleeper* s : sleepers_) {
                if (!s->mark_woken()) continue;
                s->pin();
                if (count < woken.size()) {
                    woken[count++] = s;
                } else {
                    s->notify();
                }
            }
        }
        for (size_t i = 0; i < count; ++i) woken[i]->notify();
    }
    void reset() { signalled_.store(false); }
    bool is_set() const { return signalled_.load(); }
    // Takes the signal for a wait that this event ends: an auto-reset event is reset by it, and of
    // two waiters only one takes it.
    bool claim() {
        if (mode_ == ResetMode::Manual) return signalled_.load();
        return signalled_.load() && signalled_.exchange(false);
    }

    void add(Sleeper* s) {
        std::lock_guard<std::mutex> hold(lock_);
        sleepers_.push_back(s);
        sleeping_.fetch_add(1);
    }
    void remove(Sleeper* s) {
        std::lock_guard<std::mutex> hold(lock_);
        sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), s));
        sleeping_.fetch_sub(1);
    }

private:
    const ResetMode mode_;
    std::atomic<bool> signalled_{false};
    std::atomic<int> sleeping_{0};  // sleepers_.size(), read without the lock
    std::mutex lock_;
    std::vector<Sleeper*> sleepers_;  // guarded by lock_
};

EventSource* as_event(const Waitable& w) { return static_cast<EventSource*>(w.get()); }

// The calling thread's wake descriptor: made at its first wait that polls, closed when the thread
// ends. A stale wake left in it by a setter that came late only makes one wait look once more.
class WakeDescriptor {
public:
    WakeDescriptor() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~WakeDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    WakeDescriptor(const WakeDescriptor&) = delete;
    WakeDescriptor& operator=(const WakeDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int thread_wake_fd() {
    thread_local WakeDescriptor descriptor;
    return descriptor.get();
}

void drain(int fd) {
    uint64_t value = 0;
    while (read(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

// Scratch space of one wait. The transport threads wait once per report on sets of two to four
// members, so small sets live on the stack and a wait costs no allocation.
template <typename T>
class WaitScratch {
public:
    explicit WaitScratch(size_t n) : size_(n) {
        if (n > kInline) heap_.resize(n);
    }
    T* data() { return size_ > kInline ? heap_.data() : inline_.data(); }
    T& operator[](size_t i) { return data()[i]; }
    size_t size() const { return size_; }

private:
    static constexpr size_t kInline = 8;
    std::array<T, kInline> inline_{};
    std::vector<T> heap_;
    size_t size_;
};

// The members of a wait set by kind: each is an event or a descriptor to poll.
class Members {
public:
    explicit Members(const std::vector<Waitable>& set)
        : events_(set.size()), polled_(set.size()), slot_(set.size()) {
        ok_ = !set.empty();
        for (size_t i = 0; ok_ && i < set.size(); ++i) {
            events_[i] = dynamic_cast<EventSource*>(set[i].get());
            if (events_[i]) continue;
            polled_[i] = dynamic_cast<posix::PollSource*>(set[i].get());
            ok_ = polled_[i] != nullptr;
            slot_[i] = descriptors_++;
        }
    }
    bool ok() const { return ok_; }
    size_t size() const { return events_.size(); }
    size_t descriptors() const { return descriptors_; }
    EventSource* event(size_t i) { return events_[i]; }
    posix::PollSource* polled(size_t i) { return polled_[i]; }
    // Where member i's descriptor sits among the polled ones.
    size_t slot(size_t i) { return slot_[i]; }

private:
    WaitScratch<EventSource*> events_;
    WaitScratch<posix::PollSource*> polled_;
    WaitScratch<size_t> slot_;
    size_t descriptors_ = 0;
    bool ok_ = false;
};

// A sleeper counted in with every event of a wait, for as long as the wait lasts.
class Registration {
public:
    Registration(Members& members, Sleeper& sleeper) : members_(members), sleeper_(sleeper) {
        for (size_t i = 0; i < members_.size(); ++i) {
            if (members_.event(i)) members_.event(i)->add(&sleeper_);
        }
    }
    ~Registration() {
        for (size_t i = 0; i < members_.size(); ++i) {
            if (members_.event(i)) members_.event(i)->remove(&sleeper_);
        }
        sleeper_.wait_unpinned();
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    Members& members_;
    Sleeper& sleeper_;
};

}  // namespace

Event Event::create(ResetMode mode) { return Event(std::make_shared<EventSource>(mode)); }

bool Event::set() const {
    if (!source_) return false;
    as_event(source_)->set();
    return true;
}

bool Event::reset() const {
    if (!source_) return false;
    as_event(source_)->reset();
    return true;
}

bool Event::is_set() const { return source_ && as_event(source_)->is_set(); }

WaitResult wait_any(const std::vector<Waitable>& set, uint32_t timeout_ms) {
    Members members(set);
    if (!members.ok()) return {WaitStatus::Failed, 0};
    // Events set already end the wait without a system call, as long as no descriptor comes
    // before them (the lowest index wins).
    for (size_t i = 0; i < members.size() && members.event(i); ++i) {
        if (members.event(i)->claim()) return {WaitStatus::Signalled, i};
    }
    const Deadline deadline(timeout_ms);
    const bool polls = members.descriptors() > 0;
    if (!polls && timeout_ms == 0) return {WaitStatus::Timeout, 0};
    const int wake_fd = polls ? thread_wake_fd() : -1;
    if (polls && wake_fd < 0) return {WaitStatus::Failed, 0};

    Sleeper sleeper(wake_fd);
    Registration registration(members, sleeper);
    WaitScratch<pollfd> fds(members.descriptors() + 1);
    for (;;) {
        sleeper.look();
        if (!polls) {
            for (size_t i = 0; i < members.size(); ++i) {
                if (members.event(i)->claim()) return {WaitStatus::Signalled, i};
            }
            if (deadline.passed()) return {WaitStatus::Timeout, 0};
            if (sleeper.fall_asleep()) sleeper.sleep(deadline);
            continue;
        }
        // One poll() looks at the descriptors and, when no event is set, also sleeps until one
        // is ready or an event wakes the thread's descriptor.
        bool event_set = false;
        for (size_t i = 0; i < members.size() && !event_set; ++i) {
            event_set = members.event(i) && members.event(i)->is_set();
        }
        for (size_t i = 0; i < members.size(); ++i) {
            if (!members.event(i)) {
                fds[members.slot(i)] = pollfd{members.polled(i)->poll_fd(), members.polled(i)->poll_events(), 0};
            }
        }
        const size_t wake_slot = members.descriptors();
        fds[wake_slot] = pollfd{wake_fd, POLLIN, 0};
        const bool asleep = !event_set && sleeper.fall_asleep();
        const int n = poll(fds.data(), fds.size(), asleep ? deadline.poll_ms() : 0);
        if (n < 0) {
            if (errno != EINTR) return {WaitStatus::Failed, 0};
            for (size_t i = 0; i < fds.size(); ++i) fds[i].revents = 0;
        }
        if (fds[wake_slot].revents != 0) drain(wake_fd);
        for (size_t i = 0; i < members.size(); ++i) {
            if (members.event(i)) {
                if (members.event(i)->claim()) return {WaitStatus::Signalled, i};
                continue;
            }
            const short revents = fds[members.slot(i)].revents;
            if ((revents & POLLNVAL) != 0) return {WaitStatus::Failed, i};
            if (revents != 0 && members.polled(i)->claim()) return {WaitStatus::Signalled, i};
        }
        if (deadline.passed()) return {WaitStatus::Timeout, 0};
    }
}

WaitResult wait_all(const std::vector<Waitable>& set, uint32_t timeout_ms) {
    Members members(set);
    if (!members.ok()) return {WaitStatus::Failed, 0};
    const Deadline deadline(timeout_ms);
    const bool polls = members.descriptors() > 0;
    const int wake_fd = polls ? thread_wake_fd() : -1;
    if (polls && wake_fd < 0) return {WaitStatus::Failed, 0};

    Sleeper sleeper(wake_fd);
    Registration registration(members, sleeper);
    WaitScratch<unsigned char> done(members.size());  // claimed members
    size_t left = members.size();
    WaitScratch<pollfd> fds(members.descriptors() + 1);
    for (;;) {
        sleeper.look();
        // Auto-reset events are consumed as they are seen.
        for (size_t i = 0; i < members.size(); ++i) {
            if (!done[i] && members.event(i) && members.event(i)->claim()) {
                done[i] = true;
                --left;
            }
        }
        bool polled_left = false;
        bool events_left = false;
        for (size_t i = 0; i < members.size(); ++i) {
            if (members.event(i)) {
                events_left = events_left || !done[i];
                continue;
            }
            // A member already claimed drops out of the poll (a negative fd is ignored).
            fds[members.slot(i)] =
                pollfd{done[i] ? -1 : members.polled(i)->poll_fd(), members.polled(i)->poll_events(), 0};
            polled_left = polled_left || !done[i];
        }
        if (polled_left) {
            const size_t wake_slot = members.descriptors();
            fds[wake_slot] = pollfd{wake_fd, POLLIN, 0};
            // With events still missing, a set wakes the poll through the wake descriptor.
            const bool asleep = !events_left || sleeper.fall_asleep();
            const int n = poll(fds.data(), fds.size(), asleep ? deadline.poll_ms() : 0);
            if (n < 0) {
                if (errno != EINTR) return {WaitStatus::Failed, 0};
                for (size_t i = 0; i < fds.size(); ++i) fds[i].revents = 0;
            }
            if (fds[wake_slot].revents != 0) drain(wake_fd);
            for (size_t i = 0; i < members.size(); ++i) {
                if (members.event(i) || done[i]) continue;
                const short revents = fds[members.slot(i)].revents;
                if ((revents & POLLNVAL) != 0) return {WaitStatus::Failed, i};
                if (revents != 0 && members.polled(i)->claim()) {
                    done[i] = true;
                    --left;
                }
            }
        }
        if (left == 0) return {WaitStatus::Signalled, 0};
        if (deadline.passed()) return {WaitStatus::Timeout, 0};
        if (!polled_left && sleeper.fall_asleep()) sleeper.sleep(deadline);
    }
}

void sleep_ms(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace ombrix::platform
