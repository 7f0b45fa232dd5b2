// The faults of a gauge's --gauge option, injected between its firmware and its link.
//
// Packets are counted from 1 as the firmware hands them over, resent ones included, for one
// session: a new FaultInjector is made for every opening of the gauge. never-accept is not handled
// here but by the device, which then never reads its connections; malformed is the firmware's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gaugesim/gauge_config.h"
#include "gaugesim/gauge_events.h"
#include "gaugesim/host_link.h"

namespace ombrix::gaugesim {

class FaultInjector final : public HostLink {
public:
    FaultInjector(HostLink& link, const std::vector<Fault>& faults, GaugeEvents& events);

    LinkStatus send(const Packet& packet) override;
    // A packet held back by swap goes out before the gauge waits for the host without limit, so
    // that a swapped last packet is late rather than lost.
    Received receive(Deadline deadline) override;
    void wait_until_ended() override { link_.wait_until_ended(); }
    void disconnect() override { link_.disconnect(); }

private:
    LinkStatus pass(const Packet& packet);
    // The smallest N of the faults of `kind`, if any.
    std::optional<std::uint32_t> limit(FaultKind kind) const;
    bool at(FaultKind kind, std::uint32_t n) const;

    HostLink& link_;
    const std::vector<Fault>& faults_;
    GaugeEvents& events_;
    std::uint32_t sent_ = 0;
    std::optional<Packet> held_;
};

}  // namespace ombrix::gaugesim
