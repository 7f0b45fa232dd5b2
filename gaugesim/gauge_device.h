// One simulated gauge as the host's side sees its HID device node: report channels (connected
// SOCK_SEQPACKET sockets) through which the gauge's firmware talks to the host.
//
// The gauge may be open on several channels at once, as a hidraw node shared for reading and
// writing: every input report goes to every open channel, and the output reports of all channels
// reach the firmware. Sending never blocks for long: a channel whose socket is full is given a
// moment to make room, and what it cannot take is dropped (and counted as report_undelivered), as a
// hidraw node drops reports for a reader that falls behind; a channel that is not read therefore
// holds nobody up. Sending to a channel whose other end has gone fails and drops that channel.
//
// A session runs from the first opening to the last close (or a disconnect): every session starts
// the firmware afresh, with no handshake agreed and the fault counts at zero. A channel whose other
// end has already closed is dropped before a new one is added, so that a host that closes the gauge
// and opens it again always starts a new session.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "gaugesim/gauge_config.h"
#include "gaugesim/gauge_events.h"
#include "gaugesim/kr41_packet.h"
#include "gaugesim/unique_fd.h"

namespace ombrix::gaugesim {

class GaugeDevice {
public:
    // Output reports the firmware has not taken yet; when it is full the channels are not read.
    static constexpr std::size_t kInboxCapacity = 256;

    explicit GaugeDevice(GaugeConfig config);
    ~GaugeDevice();
    GaugeDevice(const GaugeDevice&) = delete;
    GaugeDevice& operator=(const GaugeDevice&) = delete;

    const GaugeConfig& config() const { return config_; }
    GaugeEvents& events() { return events_; }

    // Opens the gauge on `channel`, calls `opened` (the channel now receives every report the
    // gauge sends), and serves the channel until either side closes it, the gauge disconnects or
    // the device stops. Blocks. False, without calling `opened`, when the device is stopping or
    // unplugged.
    bool serve(UniqueFd channel, const std::function<void()>& opened = {});
    // Opens the gauge on `channel` and serves it on a thread that stop() joins.
    void attach(UniqueFd channel);
    // Closes every channel, ends the firmware and waits for the device's threads. Serving threads
    // of others return from serve() soon after.
    void stop();

    // Plugs the gauge in (it is plugged in from the start when its schedule says so).
    void plug();
    // Pulls the gauge out: every channel ends as a pulled cable ends it, the session with them,
    // and no channel opens until it is plugged in again.
    void unplug();
    bool plugged() const;

private:
    struct Channel;
    class SessionLink;

    std::shared_ptr<Channel> open_channel(UniqueFd socket);
    void read_channel(const std::shared_ptr<Channel>& channel);
    void remove(const std::shared_ptr<Channel>& channel);
    void drop_closed_channels();
    void end_session();
    void disconnect(std::uint64_t session);
    void take_report(std::span<const std::uint8_t> message);
    bool has_room();
    void run_firmware();

    const GaugeConfig config_;
    GaugeEvents events_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    bool stopping_ = false;
    bool plugged_ = true;
    bool active_ = false;
    std::uint64_t session_ = 0;
    std::uint64_t opened_channels_ = 0;
    std::vector<std::shared_ptr<Channel>> channels_;  // those of the current session
    std::deque<Packet> inbox_;
    std::vector<std::thread> attached_;

    std::thread firmware_;
};

}  // namespace ombrix::gaugesim
