// Linux's device monitor: udev's, filtered to the hidraw subsystem in the kernel's socket filter
// and to our vendor here. The monitor listens to udev's events (not the kernel's), which come once
// udev has set the node up, its rules' permissions included, so that a gauge told as attached can
// be opened at once by whoever the rules let. Only where udev does not run are the kernel's own
// events taken instead.
//
// What one event tells is read from its properties alone, so that a recorded event (as
// `udevadm monitor --udev --property --subsystem-match=hidraw` prints it) gives the same answer as
// a live one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device_monitor.h"

namespace ombrix::platform::posix {

using UeventProperties = std::map<std::string, std::string, std::less<>>;

// The vendor and product of a hidraw node from its sysfs path, whose parent is the HID device
// named "<bus>:<vendor>:<product>.<instance>" in hexadecimal:
// "/devices/.../0003:2A17:0011.0005/hidraw/hidraw3". False for any other path.
bool hid_identity_from_devpath(std::string_view devpath, uint16_t& vendor_id,
                               uint16_t& product_id);

// What one uevent of a hidraw node tells (ACTION, DEVPATH, DEVNAME, SUBSYSTEM; HID_UNIQ where the
// live monitor added its HID device's serial number): an attach for "add", a detach for "remove";
// nothing for another subsystem, another action ("change", "bind"), or another vendor.
std::optional<DeviceEvent> hidraw_event_of(const UeventProperties& properties, uint16_t vendor_id);

// Reads `KEY=VALUE` lines, as udevadm prints an event's properties; other lines are passed over.
UeventProperties parse_uevent_properties(std::string_view text);

// udev's monitor for `vendor_id`'s hidraw nodes; null with the reason in `error`.
std::unique_ptr<DeviceMonitor> open_udev_monitor(uint16_t vendor_id, std::string& error);

}  // namespace ombrix::platform::posix
