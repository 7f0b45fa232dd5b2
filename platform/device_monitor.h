// HID interfaces coming and going, as the system tells them when they do (no polling): udev's
// monitor on Linux (the hidraw subsystem), device notifications to a window on Windows, and the
// simulator's WATCH connection when OMBRIX_SIMULATOR names one.
//
// A monitor tells only what changes after it was opened. A program that also wants what is
// attached already opens the monitor first and lists second: a gauge attached in between is then
// both listed and told, never neither.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/events.h"

namespace ombrix::platform {

enum class DeviceChange {
    Attached,  // the interface is present now and can be listed
    Detached,  // the interface has gone
};

struct DeviceEvent {
    DeviceChange change = DeviceChange::Attached;
    // Where the interface is, as InterfaceDescription::location and HidDevice::location say it
    // (compare with same_device_location).
    std::string location;
    // The identity as far as the event tells it without opening the device: vendor and product
    // are known on every backend (hidraw: the HID device's name in its sysfs path; Windows: the
    // device path), the serial number only where the system gives it with the event.
    bool identified = false;
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::optional<std::string> serial;  // UTF-8
};

class DeviceMonitor {
public:
    virtual ~DeviceMonitor() = default;
    // Signalled while events wait to be taken, or once the monitor has failed; fits a wait set.
    virtual Waitable ready() = 0;
    // Appends every event that has arrived, in order, without waiting. False once the monitor can
    // tell nothing more (the simulator went away), with the reason in `error`.
    virtual bool take_events(std::vector<DeviceEvent>& out, std::string& error) = 0;
};

// Starts watching the HID interfaces of `vendor_id`; events of other vendors are not told (a
// detach whose vendor the system no longer tells is). The simulator's when OMBRIX_SIMULATOR names
// one, else the system's. Null with the reason in `error` when it cannot be had.
std::unique_ptr<DeviceMonitor> open_device_monitor(uint16_t vendor_id, std::string& error);

// Whether two locations name one interface: Windows spells a device path in either case.
bool same_device_location(std::string_view a, std::string_view b);

}  // namespace ombrix::platform
