#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "platform/events.h"
#include "platform/posix/wait_source.h"

namespace ombrix::platform {

namespace {

// The transport's threads hand every report on to the next one and wait for the answer within
// microseconds; a thread that goes to sleep at once pays the wake-up of an idle core each time.
// So a wait looks a few times without blocking, yielding the processor in between, first, as long
// as that pays: see PollSource::worth_spinning.
constexpr int kSpinPolls = 8;
// Looking for longer than a sleep and a wake-up would cost saves nothing: looks that yielded the
// processor to other work for longer than this come to nothing, too.
constexpr int64_t kSpinWindowNs = 50'000;
// A wait that slept no longer than this after its looks came to nothing was still a hand-over
// (the other threads merely had the processors): the looks stay worth it. One that slept longer
// waited for the world outside, such as a gauge that paces its reports a millisecond apart.
constexpr int64_t kHandOverNs = 250'000;

// An eventfd is the event: its counter is non-zero while the event is signalled, poll() sees it,
// and a non-blocking read() resets it atomically, so of two waiters only one wins an auto-reset
// signal.
class EventSource final : public posix::PollSource {
public:
    EventSource(int fd, ResetMode mode) : fd_(fd), mode_(mode) {}
    ~EventSource() override { close(fd_); }
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    int poll_fd() const override { return fd_; }
    bool claim() override { return mode_ == ResetMode::Manual || drain(); }

    bool set() {
        const uint64_t one = 1;
        for (;;) {
            if (write(fd_, &one, sizeof one) == sizeof one) return true;
            if (errno == EINTR) continue;
            // EAGAIN: the counter is at its limit, so the event is signalled anyway.
            return errno == EAGAIN;
        }
    }
    bool drain() {
        uint64_t value = 0;
        for (;;) {
            if (read(fd_, &value, sizeof value) == sizeof value) return true;
            if (errno != EINTR) return false;
        }
    }
    bool signalled() const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    }

private:
    int fd_;
    ResetMode mode_;
};

EventSource* as_event(const Waitable& w) { return static_cast<EventSource*>(w.get()); }

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Milliseconds left until `deadline` as poll() takes them; -1 waits forever.
int remaining(uint32_t timeout_ms, int64_t deadline) {
    if (timeout_ms == kWaitForever) return -1;
    const int64_t left = deadline - now_ms();
    return left <= 0 ? 0 : static_cast<int>(left > 0x7FFFFFFF ? 0x7FFFFFFF : left);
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

// False when a member is not something poll() can wait on.
bool sources_of(const std::vector<Waitable>& set, WaitScratch<posix::PollSource*>& out) {
    for (size_t i = 0; i < set.size(); ++i) {
        out[i] = dynamic_cast<posix::PollSource*>(set[i].get());
        if (!out[i]) return false;
    }
    return true;
}

}  // namespace

Event Event::create(ResetMode mode) {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return Event();
    return Event(std::make_shared<EventSource>(fd, mode));
}

bool Event::set() const { return source_ && as_event(source_)->set(); }

bool Event::reset() const {
    if (!source_) return false;
    as_event(source_)->drain();
    return true;
}

bool Event::is_set() const { return source_ && as_event(source_)->signalled(); }

WaitResult wait_any(const std::vector<Waitable>& set, uint32_t timeout_ms) {
    WaitScratch<posix::PollSource*> sources(set.size());
    if (set.empty() || !sources_of(set, sources)) return {WaitStatus::Failed, 0};
    const int64_t deadline = now_ms() + (timeout_ms == kWaitForever ? 0 : timeout_ms);
    WaitScratch<pollfd> fds(sources.size());
    bool spin = false;
    for (size_t i = 0; i < sources.size(); ++i) spin = sources[i]->worth_spinning() || spin;
    int spins = spin ? kSpinPolls : 0;
    const int64_t start = now_ns();
    const int64_t spin_end = start + kSpinWindowNs;
    bool yielded = false;  // a look found nothing: a signal found after it was worth the looking
    int64_t sleep_start = start;
    for (;;) {
        for (size_t i = 0; i < sources.size(); ++i) {
            fds[i] = pollfd{sources[i]->poll_fd(), sources[i]->poll_events(), 0};
        }
        const int n = poll(fds.data(), fds.size(), spins > 0 ? 0 : remaining(timeout_ms, deadline));
        if (spins > 0 && n == 0) {
            sched_yield();
            yielded = true;
            if (--spins == 0 || now_ns() >= spin_end) {
                spins = 0;
                sleep_start = now_ns();
            }
            continue;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return {WaitStatus::Failed, 0};
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLNVAL) != 0) return {WaitStatus::Failed, i};
            if (fds[i].revents != 0 && sources[i]->claim()) {
                if (spins > 0) {
                    if (yielded) sources[i]->record_spin(true);
                } else if (now_ns() - sleep_start < kHandOverNs) {
                    sources[i]->record_spin(true);
                } else {
                    for (size_t j = 0; j < sources.size(); ++j) sources[j]->record_spin(false);
                }
                return {WaitStatus::Signalled, i};
            }
        }
        if (n == 0 && remaining(timeout_ms, deadline) == 0) return {WaitStatus::Timeout, 0};
    }
}

WaitResult wait_all(const std::vector<Waitable>& set, uint32_t timeout_ms) {
    WaitScratch<posix::PollSource*> sources(set.size());
    if (set.empty() || !sources_of(set, sources)) return {WaitStatus::Failed, 0};
    const int64_t deadline = now_ms() + (timeout_ms == kWaitForever ? 0 : timeout_ms);
    WaitScratch<unsigned char> done(sources.size());  // claimed members
    size_t left = sources.size();
    WaitScratch<pollfd> fds(sources.size());
    while (left > 0) {
        for (size_t i = 0; i < sources.size(); ++i) {
            // A member already claimed drops out of the poll (a negative fd is ignored).
            fds[i] = pollfd{done[i] ? -1 : sources[i]->poll_fd(), sources[i]->poll_events(), 0};
        }
        const int n = poll(fds.data(), fds.size(), remaining(timeout_ms, deadline));
        if (n < 0) {
            if (errno == EINTR) continue;
            return {WaitStatus::Failed, 0};
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLNVAL) != 0) return {WaitStatus::Failed, i};
            if (!done[i] && fds[i].revents != 0 && sources[i]->claim()) {
                done[i] = true;
                --left;
            }
        }
        if (left > 0 && n == 0 && remaining(timeout_ms, deadline) == 0) {
            return {WaitStatus::Timeout, 0};
        }
    }
    return {WaitStatus::Signalled, 0};
}

void sleep_ms(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace ombrix::platform
