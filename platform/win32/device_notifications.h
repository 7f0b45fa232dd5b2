// Windows only: how the device monitor reads the system's device notifications, open to the
// tests, which send its window WM_DEVICECHANGE as the system would (Wine has no USB to plug).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/device_monitor.h"

namespace ombrix::platform::win32 {

// The vendor and product in a HID interface's device path, "\\?\HID#VID_2A17&PID_0011#...", in
// either case. False when the path names none.
bool hid_identity_from_device_path(std::string_view path, uint16_t& vendor_id,
                                   uint16_t& product_id);

// What one WM_DEVICECHANGE tells (its wParam and lParam): an attach for DBT_DEVICEARRIVAL and a
// detach for DBT_DEVICEREMOVECOMPLETE of a device interface of `vendor_id`; nothing for anything
// else.
std::optional<DeviceEvent> device_event_of(WPARAM change, LPARAM data, uint16_t vendor_id);

// The message-only window on which a monitor from open_device_monitor receives its
// notifications; null for any other monitor.
HWND notification_window(DeviceMonitor& monitor);

}  // namespace ombrix::platform::win32
