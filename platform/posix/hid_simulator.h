// The gauge simulator as the list of present HID interfaces: when OMBRIX_SIMULATOR names a
// gaugesim socket, discovery asks the simulator ("LIST") instead of looking under /sys, and an
// opened interface ("OPEN <index>") is the connection itself, read and written by the same
// file-descriptor device as a hidraw node, with hidraw's framing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_monitor.h"
#include "platform/hid.h"
#include "platform/posix/sim_protocol.h"

namespace ombrix::platform::posix {

// The gauges the simulator at `socket_path` lists, in index order; no value when it cannot be
// reached or does not answer with a list.
std::optional<std::vector<gaugesim::protocol::GaugeListing>> list_simulated_gauges(
    const std::string& socket_path);
// The same, with why there is no list in `error` ("no such file or directory").
std::optional<std::vector<gaugesim::protocol::GaugeListing>> list_simulated_gauges(
    const std::string& socket_path, std::string& error);

// Opens gauge `index` of the simulator at `socket_path`; null when the simulator cannot be
// reached or refuses.
std::unique_ptr<HidDevice> open_simulated_gauge(const std::string& socket_path, int index);

// Where gauge `index` of the simulator at `socket_path` is attached, as its devices and events
// say it: "<socket path> gauge <index>".
std::string simulated_gauge_location(const std::string& socket_path, size_t index);

// The simulator's attach and detach events (its WATCH request) for gauges of `vendor_id`; null
// with "cannot watch the gauge simulator at <path>: <why>" in `error`.
std::unique_ptr<DeviceMonitor> open_simulator_monitor(const std::string& socket_path,
                                                      uint16_t vendor_id, std::string& error);

// The gauges of one simulator as HID interfaces. A simulator that cannot be reached has none.
class SimulatorBackend final : public HidBackend {
public:
    explicit SimulatorBackend(std::string socket_path);

    int count_interfaces() override;
    std::unique_ptr<HidDevice> open_interface(int index) override;
    std::unique_ptr<HidDevice> try_open_interface(int index, OpenFailure& failure,
                                                  std::string& reason) override;
    // The simulator's list; false with "cannot connect to the gauge simulator at <path>: <why>"
    // when it cannot be reached.
    bool describe_interfaces(std::optional<uint16_t> vendor_probed,
                             std::vector<InterfaceDescription>& out, std::string& error) override;

private:
    std::string socket_path_;
};

// The simulator that OMBRIX_SIMULATOR names at the time of each call; null when the variable is
// not set (or empty), so that the platform's own HID interfaces are used.
HidBackend* simulator_backend_from_environment();
// The socket OMBRIX_SIMULATOR names now; empty when none.
std::string simulator_socket_from_environment();

}  // namespace ombrix::platform::posix
