/*
 * Passes packets on to the real link while dropping, doubling, delaying or cutting them off by
 * their running number. send() first tries the faults that end or mute the session, then those
 * aimed at this one packet, and last lets out a packet held earlier. That held packet is the state
 * send() shares with receive().
 */
#include "gaugesim/fault_injector.h"

#include <string>

namespace ombrix::gaugesim {

// All three are kept by reference, the fault list too, so they must outlive the injector.
FaultInjector::FaultInjector(HostLink& link, const std::vector<Fault>& faults, GaugeEvents& events)
    : link_(link), faults_(faults), events_(events) {}

bool FaultInjector::at(FaultKind kind, std::uint32_t n) const {
    for (const Fault& f : faults_) {
        if (f.kind == kind && f.packet == n) return true;
    }
    return false;
}

std::optional<std::uint32_t> FaultInjector::limit(FaultKind kind) const {
    std::optional<std::uint32_t> n;
    for (const Fault& f : faults_) {
        if (f.kind == kind && (!n || f.packet < *n)) n = f.packet;
    }
    return n;
}

LinkStatus FaultInjector::pass(const Packet& packet) {
    const LinkStatus status = link_.send(packet);
    if (status == LinkStatus::ok) {
        events_.record(EventKind::packet_sent, events_.detailed() ? describe(packet) : "");
    }
    return status;
}

LinkStatus FaultInjector::send(const Packet& packet) {
    // Counted before any fault is applied, so a dropped packet uses up its number too.
    const std::uint32_t n = ++sent_;
    const auto what = [&] { return "#" + std::to_string(n) + " " + describe(packet); };
    const auto disconnect_after = limit(FaultKind::disconnect);
    const auto stall_after = limit(FaultKind::stall);
    // With disconnect:3 the link is normally cut at the end of the third send. Packet 4 gets here
    // if, say, a swap held packet 3 and returned before that cut.
    if (disconnect_after && n > *disconnect_after) {
        events_.record(EventKind::disconnected, what());
        link_.disconnect();
        return LinkStatus::ended;
    }
    if (stall_after && n > *stall_after) {
        events_.record(EventKind::stalled, what());
        link_.wait_until_ended();
        return LinkStatus::ended;
    }
    if (limit(FaultKind::never_answer)) {
        events_.record(EventKind::packet_dropped, what());
        // The sender is told the packet went out, as with a drop.
        return LinkStatus::ok;
    }

    LinkStatus status = LinkStatus::ok;
    if (at(FaultKind::drop, n)) {
        events_.record(EventKind::packet_dropped, what());
    } else if (at(FaultKind::swap, n)) {
        events_.record(EventKind::packet_held, what());
        held_ = packet;
        return LinkStatus::ok;
    } else {
        status = pass(packet);
        if (status == LinkStatus::ok && at(FaultKind::repeat, n)) {
            events_.record(EventKind::packet_repeated, what());
            status = pass(packet);
        }
    }
    // With swap:2 the host sees 1, 3, 2. The held packet also goes out when the packet after it
    // was dropped.
    if (status == LinkStatus::ok && held_) {
        const Packet late = *held_;
        held_.reset();
        status = pass(late);
    }
    if (status == LinkStatus::ok && disconnect_after && n == *disconnect_after) {
        events_.record(EventKind::disconnected, what());
        link_.disconnect();
        return LinkStatus::ended;
    }
    return status;
}

Received FaultInjector::receive(Deadline deadline) {
    // A receive with a deadline leaves the packet held for a later send.
    if (held_ && !deadline) {
        const Packet late = *held_;
        held_.reset();
        if (pass(late) != LinkStatus::ok) return Received{LinkStatus::ended, {}};
    }
    return link_.receive(deadline);
}

}  // namespace ombrix::gaugesim
