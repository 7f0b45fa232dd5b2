// Linux's device monitor: what a hidraw uevent tells, read from events recorded as udevadm prints
// them (this machine plugs no gauge in), and udev's monitor opened with its filter.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/posix/udev_monitor.h"

namespace ombrix::platform::posix {
namespace {

constexpr uint16_t kVendor = 0x2A17;

std::string Recorded(const std::string& name) {
    std::ifstream in(std::string(OMBRIX_TEST_DATA) + "/platform/uevents/" + name,
                     std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UdevEvents, RecordedEventsTellOurGaugesComingAndGoingAndNothingElse) {
    struct Case {
        const char* file;
        bool told;
        DeviceChange change;
    };
    const Case cases[] = {
        {"gauge-attached.uevent", true, DeviceChange::Attached},
        {"gauge-detached.uevent", true, DeviceChange::Detached},
        // Another vendor's keyboard, a change of a gauge's node, and the HID device above the
        // node (another subsystem): none is an attach or detach of a gauge's node.
        {"other-vendor-attached.uevent", false, DeviceChange::Attached},
        {"gauge-changed.uevent", false, DeviceChange::Attached},
        {"gauge-hid-device-attached.uevent", false, DeviceChange::Attached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<DeviceEvent> event =
            hidraw_event_of(parse_uevent_properties(Recorded(c.file)), kVendor);
        ASSERT_EQ(event.has_value(), c.told);
        if (!event) continue;
        EXPECT_EQ(event->change, c.change);
        // Where the listing finds the node, and the identity from the HID device's name.
        EXPECT_EQ(event->location, "/dev/hidraw3");
        EXPECT_TRUE(event->identified);
        EXPECT_EQ(event->vendor_id, kVendor);
        EXPECT_EQ(event->product_id, 0x11);
        EXPECT_FALSE(event->serial);
    }
    // The live monitor adds the HID device's serial number, read from its parent.
    UeventProperties live = parse_uevent_properties(Recorded("gauge-attached.uevent"));
    live.emplace("HID_UNIQ", "1001");
    EXPECT_EQ(hidraw_event_of(live, kVendor)->serial, "1001");
    // A node removed whose HID device cannot be told (a path of another shape) is still told as
    // gone: whoever listens knows whether it was theirs.
    const std::optional<DeviceEvent> unknown = hidraw_event_of(
        {{"ACTION", "remove"}, {"SUBSYSTEM", "hidraw"}, {"DEVPATH", "/devices/virtual/misc/hidraw9"}},
        kVendor);
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->identified);
    EXPECT_EQ(unknown->location, "/dev/hidraw9");
}

TEST(UdevEvents, TheIdentityOfAHidrawNodeFromItsSysfsPath) {
    struct Case {
        const char* devpath;
        bool found;
        uint16_t vendor, product;
    };
    const Case cases[] = {
        {"/devices/pci0000:00/usb1/1-2/1-2:1.0/0003:2A17:0011.0007/hidraw/hidraw3", true, 0x2A17, 0x11},
        {"/devices/virtual/misc/uhid/0003:2a17:0002.000A/hidraw/hidraw12", true, 0x2A17, 2},
        {"/devices/platform/i2c/0018:FFFF:0000.0001/hidraw/hidraw0", true, 0xFFFF, 0},
        {"/devices/pci0000:00/usb1/1-2/1-2:1.0/0003:2A17:0011.0007", false, 0, 0},
        {"/devices/x/0003:12345:0011.0007/hidraw/hidraw3", false, 0, 0},
        {"/devices/x/0003:2A17.0007/hidraw/hidraw3", false, 0, 0},
        {"/devices/x/0003:2A17:00G1.0007/hidraw/hidraw3", false, 0, 0},
        {"hidraw3", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devpath);
        uint16_t vendor = 0, product = 0;
        EXPECT_EQ(hid_identity_from_devpath(c.devpath, vendor, product), c.found);
        EXPECT_EQ(vendor, c.vendor);
        EXPECT_EQ(product, c.product);
    }
}

TEST(UdevEvents, TheLiveMonitorListensWithItsFilterAndTellsNothingUnasked) {
    std::string error;
    const std::unique_ptr<DeviceMonitor> monitor = open_udev_monitor(kVendor, error);
    if (!monitor) GTEST_SKIP() << "no udev monitor here: " << error;
    std::vector<DeviceEvent> events;
    EXPECT_TRUE(monitor->take_events(events, error)) << error;
    // Only a gauge of ours plugged in while this runs could tell something; this machine has none.
    for (const DeviceEvent& e : events) EXPECT_EQ(e.vendor_id, kVendor);
    EXPECT_NE(wait_any({monitor->ready()}, 0).status, WaitStatus::Failed);
}

}  // namespace
}  // namespace ombrix::platform::posix
