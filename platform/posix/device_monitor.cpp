#include "platform/device_monitor.h"

#include "platform/posix/hid_simulator.h"
#include "platform/posix/udev_monitor.h"

namespace ombrix::platform {

std::unique_ptr<DeviceMonitor> open_device_monitor(uint16_t vendor_id, std::string& error) {
    // The same choice as the HID backend's, so that what is told is what can be listed.
    const std::string simulator = posix::simulator_socket_from_environment();
    if (!simulator.empty()) return posix::open_simulator_monitor(simulator, vendor_id, error);
    return posix::open_udev_monitor(vendor_id, error);
}

bool same_device_location(std::string_view a, std::string_view b) { return a == b; }

}  // namespace ombrix::platform
