// What a simulated gauge did, for the program's log and for tests that wait for it.
//
// Every event is counted; the latest ones are kept (a bounded number, so that a long download does
// not grow the log without end) and passed to an optional listener.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ombrix::gaugesim {

enum class EventKind {
    opened,              // a session began: the first connection opened the gauge
    closed,              // the session ended: no connection has it open any more
    report_ignored,      // an output report the gauge does not act on
    request,             // a request the gauge answers
    packet_sent,         // an input report went out
    packet_dropped,      // injected: a packet was not sent
    packet_repeated,     // injected: a packet was sent twice
    packet_held,         // injected: a packet waits for the one after it
    stalled,             // injected: the gauge sends nothing more
    disconnected,        // injected: the gauge dropped every connection
    ack,                 // the acknowledgement the gauge waited for
    ack_timeout,         // none came in time; the packet goes out again
    response_abandoned,  // no acknowledgement after every retry
    response_done,       // a whole response went out
    report_undelivered,  // a connection that does not read had no room for an input report
    attached,            // the gauge was plugged in (by its schedule or its owner)
    detached,            // the gauge was pulled out: its connections ended
    count_,
};

const char* event_kind_name(EventKind kind);

struct GaugeEvent {
    EventKind kind = EventKind::opened;
    std::string detail;
};

class GaugeEvents {
public:
    static constexpr std::size_t kKeptEvents = 4096;

    void record(EventKind kind, std::string detail = {});
    std::uint64_t count(EventKind kind) const;
    // Waits until `kind` has happened at least `n` times in all; false when `limit` passed first.
    bool wait_for(EventKind kind, std::uint64_t n, std::chrono::milliseconds limit) const;
    std::vector<GaugeEvent> latest() const;
    // Called with every event, on the thread that records it, outside the log's lock.
    void set_listener(std::function<void(const GaugeEvent&)> listener);
    // Whether a listener wants the details of every packet. Without one they are not even
    // formatted: a gauge that answers instantly spends its time on sending, not on logging.
    bool detailed() const { return detailed_.load(std::memory_order_relaxed); }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::array<std::uint64_t, static_cast<std::size_t>(EventKind::count_)> counts_{};
    std::deque<GaugeEvent> latest_;
    std::function<void(const GaugeEvent&)> listener_;
    std::atomic<bool> detailed_{false};
};

}  // namespace ombrix::gaugesim
