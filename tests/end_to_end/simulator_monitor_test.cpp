// The simulator's device monitor, as the watch uses it when OMBRIX_SIMULATOR names a simulator:
// each gauge plugged in or pulled out is told once, in order, with its identity and where the
// listing finds it; another vendor's gauge is not told; a simulator that goes away ends it.
#include <gtest/gtest.h>

#include "in_process_simulator.h"
#include "platform/device_monitor.h"
#include "platform/hid.h"

namespace end_to_end_test {
namespace {

constexpr uint16_t kVendor = GAUGE_VENDOR_ID;

std::vector<ombrix::platform::DeviceEvent> NextEvents(ombrix::platform::DeviceMonitor& monitor) {
    std::vector<ombrix::platform::DeviceEvent> events;
    EXPECT_EQ(ombrix::platform::wait_any({monitor.ready()}, 20000).status,
              ombrix::platform::WaitStatus::Signalled);
    std::string error;
    EXPECT_TRUE(monitor.take_events(events, error)) << error;
    return events;
}

TEST(SimulatorMonitor, EachGaugePluggedInOrPulledOutIsToldWithWhereTheListingFindsIt) {
    auto simulator = std::make_unique<InProcessSimulator>(std::vector<std::string>{
        "pid=17,sn=1001", "vid=0x1234,pid=17,sn=55", "pid=21,sn=2002"});
    std::string error;
    const std::unique_ptr<ombrix::platform::DeviceMonitor> monitor =
        ombrix::platform::open_device_monitor(kVendor, error);
    ASSERT_TRUE(monitor) << error;
    EXPECT_EQ(ombrix::platform::wait_any({monitor->ready()}, 0).status, ombrix::platform::WaitStatus::Timeout);

    simulator->detach(2);
    // Another vendor's gauge: its attach is not told; its detach is, without an identity (a
    // watcher forgets only what it knew).
    simulator->detach(1);
    simulator->attach(1);
    simulator->attach(2);
    std::vector<ombrix::platform::DeviceEvent> events = NextEvents(*monitor);
    while (events.size() < 3) {
        const std::vector<ombrix::platform::DeviceEvent> more = NextEvents(*monitor);
        if (more.empty()) break;
        events.insert(events.end(), more.begin(), more.end());
    }
    ASSERT_EQ(events.size(), 3u);
    const std::string place = simulator->socket_path() + " gauge 2";
    EXPECT_EQ(events[0].change, ombrix::platform::DeviceChange::Detached);
    EXPECT_EQ(events[0].location, place);
    EXPECT_EQ(events[1].change, ombrix::platform::DeviceChange::Detached);
    EXPECT_EQ(events[1].location, simulator->socket_path() + " gauge 1");
    EXPECT_FALSE(events[1].identified);
    EXPECT_EQ(events[2].change, ombrix::platform::DeviceChange::Attached);
    EXPECT_EQ(events[2].location, place);
    EXPECT_TRUE(events[2].identified);
    EXPECT_EQ(events[2].product_id, 21);
    EXPECT_EQ(events[2].serial, "2002");

    // The listing names the gauge where the event did.
    std::vector<ombrix::platform::InterfaceDescription> listed;
    ASSERT_TRUE(ombrix::platform::system_hid_backend().describe_interfaces(kVendor, listed, error));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_TRUE(ombrix::platform::same_device_location(listed[2].location, place));

    simulator.reset();
    ASSERT_EQ(ombrix::platform::wait_any({monitor->ready()}, 20000).status, ombrix::platform::WaitStatus::Signalled);
    std::vector<ombrix::platform::DeviceEvent> after;
    EXPECT_FALSE(monitor->take_events(after, error));
    EXPECT_NE(error.find("has gone"), std::string::npos) << error;
}

}  // namespace
}  // namespace end_to_end_test
