// Windows's device monitor: what a WM_DEVICECHANGE tells, and the monitor's window taking the
// notifications the system sends it (sent here by the test, as Wine plugs no USB device in) and
// handing them to a waiting thread.
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/device_monitor.h"
#include "platform/win32/device_notifications.h"

namespace ombrix::platform::win32 {
namespace {

constexpr uint16_t kVendor = 0x2A17;
const wchar_t kGaugePath[] =
    L"\\\\?\\HID#VID_2A17&PID_0011#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const wchar_t kOtherPath[] =
    L"\\\\?\\HID#VID_1234&PID_5678#7&2b3c4d5e&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A device-interface broadcast as the system builds one, its name inside.
std::vector<unsigned char> Broadcast(const wchar_t* name, DWORD type = DBT_DEVTYP_DEVICEINTERFACE) {
    const size_t size =
        offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (std::wcslen(name) + 1) * sizeof(wchar_t);
    std::vector<unsigned char> bytes(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)));
    auto* b = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
    b->dbcc_size = static_cast<DWORD>(size);
    b->dbcc_devicetype = type;
    std::memcpy(b->dbcc_name, name, (std::wcslen(name) + 1) * sizeof(wchar_t));
    return bytes;
}

LPARAM Of(std::vector<unsigned char>& bytes) { return reinterpret_cast<LPARAM>(bytes.data()); }

TEST(DeviceNotifications, ArrivalAndRemovalOfOurGaugesAreToldAndNothingElse) {
    auto gauge = Broadcast(kGaugePath);
    auto other = Broadcast(kOtherPath);
    auto volume = Broadcast(kGaugePath, DBT_DEVTYP_VOLUME);

    const std::optional<DeviceEvent> arrived = device_event_of(DBT_DEVICEARRIVAL, Of(gauge), kVendor);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->change, DeviceChange::Attached);
    EXPECT_EQ(arrived->location,
              "\\\\?\\HID#VID_2A17&PID_0011#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    EXPECT_TRUE(arrived->identified);
    EXPECT_EQ(arrived->vendor_id, kVendor);
    EXPECT_EQ(arrived->product_id, 0x11);
    const std::optional<DeviceEvent> removed =
        device_event_of(DBT_DEVICEREMOVECOMPLETE, Of(gauge), kVendor);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->change, DeviceChange::Detached);

    EXPECT_FALSE(device_event_of(DBT_DEVICEARRIVAL, Of(other), kVendor));
    EXPECT_FALSE(device_event_of(DBT_DEVICEARRIVAL, Of(volume), kVendor));
    EXPECT_FALSE(device_event_of(DBT_DEVICEQUERYREMOVE, Of(gauge), kVendor));
    EXPECT_FALSE(device_event_of(DBT_DEVNODES_CHANGED, 0, kVendor));

    // SetupDi spells a device path in lower case, the notification in upper case: one place.
    EXPECT_TRUE(same_device_location(arrived->location,
                                     "\\\\?\\hid#vid_2a17&pid_0011#7&1a2b3c4d&0&0000#"
                                     "{4d1e55b2-f16f-11cf-88cb-001111000030}"));
    EXPECT_FALSE(same_device_location(arrived->location, "\\\\?\\hid#vid_2a17&pid_0012"));
}

TEST(DeviceNotifications, TheMonitorsWindowHandsEachNotificationToTheWaitingThread) {
    std::string error;
    const std::unique_ptr<DeviceMonitor> monitor = open_device_monitor(kVendor, error);
    if (!monitor) GTEST_SKIP() << "no device notifications here: " << error;
    const HWND window = notification_window(*monitor);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(wait_any({monitor->ready()}, 0).status, WaitStatus::Timeout);

    auto gauge = Broadcast(kGaugePath);
    auto other = Broadcast(kOtherPath);
    // As the system does: sent to the window, whose thread handles it before SendMessage returns.
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, Of(other));
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, Of(gauge));
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, Of(gauge));
    ASSERT_EQ(wait_any({monitor->ready()}, 20000).status, WaitStatus::Signalled);
    std::vector<DeviceEvent> events;
    ASSERT_TRUE(monitor->take_events(events, error));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].change, DeviceChange::Attached);
    EXPECT_EQ(events[1].change, DeviceChange::Detached);
    EXPECT_EQ(events[0].product_id, 0x11);
    // Taken: nothing waits any more.
    EXPECT_EQ(wait_any({monitor->ready()}, 0).status, WaitStatus::Timeout);
}

}  // namespace
}  // namespace ombrix::platform::win32
