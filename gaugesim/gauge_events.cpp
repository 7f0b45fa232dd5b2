/*
 * Keeps a mutex-guarded tally and a bounded history of what the gauge did. Recording an event
 * updates both, wakes waiting threads and then calls the listener.
 */
#include "gaugesim/gauge_events.h"

namespace ombrix::gaugesim {

const char* event_kind_name(EventKind kind) {
    static constexpr const char* kNames[] = {
        "opened",        "closed",       "report ignored", "request",
        "sent",          "dropped",      "repeated",       "held back",
        "stalled",       "disconnected", "acknowledged",   "no acknowledgement in time",
        "response given up", "response done", "not delivered", "attached", "detached",
    };
    // Checks only the number of names; their order must follow EventKind by hand, since the kind's
    // value is the index.
    static_assert(std::size(kNames) == static_cast<std::size_t>(EventKind::count_));
    return kNames[static_cast<std::size_t>(kind)];
}

void GaugeEvents::record(EventKind kind, std::string detail) {
    std::function<void(const GaugeEvent&)> listener;
    GaugeEvent event{kind, std::move(detail)};
    {
        std::lock_guard lock(mutex_);
        ++counts_[static_cast<std::size_t>(kind)];
        if (latest_.size() == kKeptEvents) latest_.pop_front();
        latest_.push_back(event);
        // Copied under the lock and called after it, so a listener may itself call count() or
        // latest() without deadlock.
        listener = listener_;
    }
    changed_.notify_all();
    if (listener) listener(event);
}

std::uint64_t GaugeEvents::count(EventKind kind) const {
    std::lock_guard lock(mutex_);
    return counts_[static_cast<std::size_t>(kind)];
}

bool GaugeEvents::wait_for(EventKind kind, std::uint64_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Counts are never reset, so an event recorded before the call also satisfies the wait.
    return changed_.wait_for(lock, limit,
                             [&] { return counts_[static_cast<std::size_t>(kind)] >= n; });
}

std::vector<GaugeEvent> GaugeEvents::latest() const {
    std::lock_guard lock(mutex_);
    return {latest_.begin(), latest_.end()};
}

void GaugeEvents::set_listener(std::function<void(const GaugeEvent&)> listener) {
    std::lock_guard lock(mutex_);
    // Atomic because detailed() reads it without the lock.
    detailed_ = static_cast<bool>(listener);
    listener_ = std::move(listener);
}

}  // namespace ombrix::gaugesim
