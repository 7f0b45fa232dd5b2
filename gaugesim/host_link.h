// The gauge's end of its USB link, as the firmware sees it.
#pragma once

#include <chrono>
#include <optional>

#include "gaugesim/kr41_packet.h"

namespace ombrix::gaugesim {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

enum class LinkStatus {
    ok,
    timed_out,
    ended,  // the session is over: every connection closed, the gauge was disconnected or stopped
};

struct Received {
    LinkStatus status = LinkStatus::ended;
    Packet packet;  // when ok
};

class HostLink {
public:
    virtual ~HostLink() = default;
    // One input report to the host.
    virtual LinkStatus send(const Packet& packet) = 0;
    // The next output report from the host, waiting until `deadline` (no deadline: without limit).
    virtual Received receive(Deadline deadline) = 0;
    // Blocks until the session is over.
    virtual void wait_until_ended() = 0;
    // Drops every connection, as a pulled cable does; the session is then over.
    virtual void disconnect() = 0;
};

}  // namespace ombrix::gaugesim
