/*
 * Exercises the POSIX side of HID access without hardware: the backend runs over a fake sysfs and
 * device tree, the descriptor-based device over one end of a socket pair. The enumeration tests
 * build the tree first, give its two roots to a HidrawBackend and address interfaces by their
 * position in its sorted list. The two parsers, for uevent text and for report descriptors, are
 * fed tables of cases directly. The device tests play the gauge from the other end of the pair; a
 * read there goes through start_read, a wait on read_completion and then read_result, in that
 * order.
 */
#include "platform/posix/hidraw.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "device_lock_cases.h"
#include "fake_hidraw_tree.h"

namespace {

using ombrix::testing::FakeHidraw;
using ombrix::testing::FakeHidrawTree;
using ombrix::testing::HidUevent;
using ombrix::platform::posix::parse_report_descriptor;

// A vendor-defined collection of one 64-byte input and one 64-byte output report, unnumbered:
// what the gauges declare.
const std::vector<uint8_t> kGaugeDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0};

TEST(HidrawEnumeration, NumericOrderIdentityAndOpening) {
    const FakeHidrawTree tree({
        {"hidraw10", HidUevent(0x2A17, 0x11, "10-serial"), kGaugeDescriptor},
        {"hidraw2", HidUevent(0x046D, 0xC52B, ""), std::nullopt},
        {"hidraw1", HidUevent(0x2A17, 0x02, std::nullopt), std::nullopt},
        {"hidraw3", std::nullopt, std::nullopt},                      // no uevent
        {"hidraw4", HidUevent(0x2A17, 0x03, "44"), std::nullopt, false},  // no device node
        {"hidrawX", HidUevent(0x2A17, 0x03, "x"), std::nullopt},      // not an interface
        {"event2", HidUevent(0x2A17, 0x03, "x"), std::nullopt},
    });
    ombrix::platform::posix::HidrawBackend backend(tree.sysfs_root(), tree.dev_root());
    // Sorted by number, since text order would put hidraw10 right after hidraw1. hidraw3 and
    // hidraw4 keep their places although one cannot be identified and the other cannot be opened,
    // so an index means the same interface whether or not it is usable.
    EXPECT_EQ(backend.interface_names(),
              (std::vector<std::string>{"hidraw1", "hidraw2", "hidraw3", "hidraw4", "hidraw10"}));
    ASSERT_EQ(backend.count_interfaces(), 5);

    struct Expect {
        // Position in the sorted list, not the number in the name: index 4 is hidraw10, hence
        // product 0x11. 5 and -1 lie just outside the list and must give null.
        int index;
        bool opens;
        // False with opens true is hidraw3: its node opens, but without a uevent there is no
        // vendor or product to report.
        bool has_attributes;
        uint16_t vendor, product;
        // A missing serial and an empty one differ: with u"" serial_number must return true and
        // give an empty string, with nullopt it must return false.
        std::optional<std::u16string> serial;
    };
    const Expect expected[] = {
        {0, true, true, 0x2A17, 0x02, std::nullopt},
        {1, true, true, 0x046D, 0xC52B, u""},
        {2, true, false, 0, 0, std::nullopt},
        {3, false, false, 0, 0, std::nullopt},
        {4, true, true, 0x2A17, 0x11, u"10-serial"},
        {5, false, false, 0, 0, std::nullopt},
        {-1, false, false, 0, 0, std::nullopt},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.index);
        auto device = backend.open_interface(e.index);
        // An ASSERT, because the code below uses the pointer on the strength of e.opens.
        ASSERT_EQ(device != nullptr, e.opens);
        if (!device) continue;
        uint16_t vendor = 0, product = 0;
        ASSERT_EQ(device->attributes(vendor, product), e.has_attributes);
        if (!e.has_attributes) continue;
        EXPECT_EQ(vendor, e.vendor);
        EXPECT_EQ(product, e.product);
        std::u16string serial;
        EXPECT_EQ(device->serial_number(serial), e.serial.has_value());
        if (e.serial) {
            EXPECT_EQ(serial, *e.serial);
        }
        ombrix::platform::HidCapabilities caps;
        ASSERT_TRUE(device->capabilities(caps));
        // 64 bytes of report and one for the report ID, which is counted even though these reports
        // are unnumbered. The same lengths are expected of hidraw1 and hidraw2, whose entries
        // carry no descriptor.
        EXPECT_EQ(caps.input_report_length, 65);
        EXPECT_EQ(caps.output_report_length, 65);
    }
}

// One gauge, one download: the lock is on the node, so two openings of it (by any process, of
// any user) take turns, and closing the device lets go as unlocking does.
TEST(HidrawEnumeration, TwoOpeningsOfOneNodeTakeTurnsAtItsLock) {
    const FakeHidrawTree tree({{"hidraw0", HidUevent(0x2A17, 0x11, "1"), kGaugeDescriptor}});
    ombrix::platform::posix::HidrawBackend backend(tree.sysfs_root(), tree.dev_root());
    std::unique_ptr<ombrix::platform::HidDevice> first = backend.open_interface(0);
    std::unique_ptr<ombrix::platform::HidDevice> second = backend.open_interface(0);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->lock_exclusive());
    // The wait blocks, so it needs a thread of its own. The future is declared after both devices
    // and so is destroyed before them; its destructor waits for the task, which keeps the captured
    // references valid even when an ASSERT leaves the test early.
    std::future<bool> waiting = std::async(std::launch::async, [&] { return second->lock_exclusive(); });
    // Still waiting after 300 ms counts as blocked. The 20 seconds further down are only an upper
    // bound, used up when the lock is never handed over.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    first->unlock_exclusive();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    // The roles are now swapped: second got the lock through the finished task and still holds it,
    // so first has to wait.
    waiting = std::async(std::launch::async, [&] { return first->lock_exclusive(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // There is no unlock before this on purpose: destroying the device has to release the lock by
    // itself.
    second.reset();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
}

TEST(HidrawEnumeration, AWaitForTheNodesLockEndsOnACancelOrItsDeadline) {
    const FakeHidrawTree tree({{"hidraw0", HidUevent(0x2A17, 0x11, "1"), kGaugeDescriptor}});
    ombrix::platform::posix::HidrawBackend backend(tree.sysfs_root(), tree.dev_root());
    std::unique_ptr<ombrix::platform::HidDevice> first = backend.open_interface(0);
    std::unique_ptr<ombrix::platform::HidDevice> second = backend.open_interface(0);
    ASSERT_TRUE(first && second);
    // Both devices are openings of the same node, so what one of them holds the other has to wait
    // for.
    test_support::ExpectDeviceLockWaitsWithinTheirLimits(*first, *second);
}

TEST(HidrawEnumeration, DescriptionsComeFromSysfsAndTellWhyANodeCannotBeOpened) {
    const FakeHidrawTree tree({
        {"hidraw0", HidUevent(0x2A17, 0x11, "1001"), kGaugeDescriptor},
        {"hidraw1", HidUevent(0x2A17, 0x02, "812"), std::nullopt, true, false},  // closed to users
        {"hidraw2", HidUevent(0x046D, 0xC52B, ""), std::nullopt, true, false},  // not probed
        {"hidraw3", HidUevent(0x2A17, 0x03, "44"), std::nullopt, false},       // node gone
        {"hidraw4", std::nullopt, std::nullopt},
    });
    // Root passes over file permission bits, so hidraw1 would open and the denied case could not
    // be seen if this ran as root.
    ombrix::testing::AsUnprivilegedUser([&] {
        ombrix::platform::posix::HidrawBackend backend(tree.sysfs_root(), tree.dev_root());
        std::vector<ombrix::platform::InterfaceDescription> described;
        std::string error;
        // The vendor given here decides which nodes are probed. hidraw2 is as closed as hidraw1
        // but belongs to another vendor, so it is described without a failure.
        ASSERT_TRUE(backend.describe_interfaces(0x2A17, described, error));
        // The loop below indexes expected by the position in described, so a wrong size must stop
        // here.
        ASSERT_EQ(described.size(), 5u);
        struct Expect {
            bool identified;
            uint16_t vendor, product;
            std::optional<std::u16string> serial;
            // None means that no failure was met, not that the node can be opened: hidraw2 has
            // None although it is closed to this user.
            ombrix::platform::OpenFailure failure;
            std::string reason;
        };
        const Expect expected[] = {
            {true, 0x2A17, 0x11, u"1001", ombrix::platform::OpenFailure::None, ""},
            {true, 0x2A17, 0x02, u"812", ombrix::platform::OpenFailure::PermissionDenied,
             "permission denied"},
            {true, 0x046D, 0xC52B, u"", ombrix::platform::OpenFailure::None, ""},
            {true, 0x2A17, 0x03, u"44", ombrix::platform::OpenFailure::Other, "no such file or directory"},
            {false, 0, 0, std::nullopt, ombrix::platform::OpenFailure::None, ""},
        };
        for (size_t i = 0; i < described.size(); ++i) {
            SCOPED_TRACE(i);
            const ombrix::platform::InterfaceDescription& d = described[i];
            const Expect& e = expected[i];
            EXPECT_EQ(d.index, static_cast<int>(i));
            // The location is the path of the device node, not of the sysfs entry the identity was
            // read from. It is given for hidraw3 as well, whose node does not exist.
            EXPECT_EQ(d.location, tree.dev_root() + "/hidraw" + std::to_string(i));
            EXPECT_EQ(d.identified, e.identified);
            EXPECT_EQ(d.vendor_id, e.vendor);
            EXPECT_EQ(d.product_id, e.product);
            EXPECT_EQ(d.serial, e.serial);
            EXPECT_EQ(d.failure, e.failure);
            EXPECT_EQ(d.reason, e.reason);
        }
        // Opening says the same as the description.
        ombrix::platform::OpenFailure failure = ombrix::platform::OpenFailure::None;
        std::string reason;
        EXPECT_EQ(backend.try_open_interface(1, failure, reason), nullptr);
        EXPECT_EQ(failure, ombrix::platform::OpenFailure::PermissionDenied);
        EXPECT_EQ(reason, "permission denied");
        // failure still holds PermissionDenied from the call before, so this also shows that a
        // successful opening resets it.
        EXPECT_NE(backend.try_open_interface(0, failure, reason), nullptr);
        EXPECT_EQ(failure, ombrix::platform::OpenFailure::None);
    });
}

// A machine without the hidraw class is an ordinary case: the list is empty, and index 0 is then
// already out of range.
TEST(HidrawEnumeration, MissingClassDirectoryHasNoInterfaces) {
    ombrix::platform::posix::HidrawBackend backend("/nonexistent/sys/class/hidraw", "/nonexistent/dev");
    EXPECT_EQ(backend.count_interfaces(), 0);
    EXPECT_EQ(backend.open_interface(0), nullptr);
}

TEST(HidrawEnumeration, UeventParsing) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t vendor, product;
        // nullopt when there is no HID_UNIQ line, "" when the line is there with nothing after the
        // equals sign.
        std::optional<std::string> serial;
    };
    // The two lines may come in either order. HID_ID needs all three fields, so the row with two
    // fails. The serial is read independently of it: the garbage row returns false and still
    // yields "1".
    const Case cases[] = {
        {"HID_ID=0003:00002A17:00000011\nHID_UNIQ=812\n", true, 0x2A17, 0x11, "812"},
        {"HID_UNIQ=\nHID_ID=0005:0000046D:0000B01A\n", true, 0x046D, 0xB01A, ""},
        {"HID_ID=0003:00002A17\n", false, 0, 0, std::nullopt},
        {"HID_ID=garbage\nHID_UNIQ=1\n", false, 0, 0, "1"},
        {"", false, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint16_t vendor = 0, product = 0;
        std::optional<std::string> serial;
        EXPECT_EQ(ombrix::platform::posix::parse_hid_uevent(c.text, vendor, product, serial), c.ok);
        // Vendor and product are compared only after a success; what a failed parse leaves in them
        // is not laid down here.
        if (c.ok) {
            EXPECT_EQ(vendor, c.vendor);
            EXPECT_EQ(product, c.product);
        }
        EXPECT_EQ(serial, c.serial);
    }
}

TEST(HidrawEnumeration, ReportDescriptorLengths) {
    struct Case {
        const char* name;
        std::vector<uint8_t> descriptor;
        // Lengths in bytes of the longest report in each direction, with one added for the report
        // ID, or 0 when that direction has no report.
        uint16_t input, output;
        bool numbered;
    };
    // Three one-bit fields fill one byte, which with the ID makes 2. In the push and pop row the
    // count of 4 is saved, 16 is used for the input (17 with the ID), and the restored 4 gives the
    // output 5.
    const Case cases[] = {
        {"gauge", kGaugeDescriptor, 65, 65, false},
        {"numbered reports, the longest counts",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x20, 0x81,
          0x02, 0x85, 0x02, 0x95, 0x40, 0x81, 0x02, 0x91, 0x02, 0xC0},
         65, 65, true},
        {"bits round up to bytes",
         {0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x08, 0x95, 0x02, 0x91, 0x02}, 2, 3, false},
        {"push and pop restore the globals",
         {0x75, 0x08, 0x95, 0x04, 0xA4, 0x95, 0x10, 0x81, 0x02, 0xB4, 0x91, 0x02}, 17, 5, false},
        {"input only", {0x75, 0x08, 0x95, 0x08, 0x81, 0x02}, 9, 0, false},
        {"empty", {}, 0, 0, false},
        {"truncated item", {0x75, 0x08, 0x96, 0x40}, 0, 0, false},
        {"long item skipped", {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02}, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = parse_report_descriptor(c.descriptor);
        EXPECT_EQ(layout.caps.input_report_length, c.input);
        EXPECT_EQ(layout.caps.output_report_length, c.output);
        EXPECT_EQ(layout.numbered, c.numbered);
    }
}

// Reports reach the transport as 65-byte packets with the report ID first, whatever the framing.
TEST(FdDevice, FramingOfReadsAndWrites) {
    struct Case {
        const char* name;
        bool numbered;
        std::vector<uint8_t> wire;      // what the device delivers
        std::vector<uint8_t> expected;  // the packet's first bytes
        // Counts the report ID: four bytes on the wire of an unnumbered device make 5, while a
        // numbered report of three stays 3 because its ID is already among them.
        uint32_t bytes;
    };
    // The bytes run from 1 to 100. With the ID 0 in front, position i of the packet holds the
    // value i, and the packet ends at 64; the remaining 36 bytes are dropped.
    std::vector<uint8_t> long_report(100);
    for (size_t i = 0; i < long_report.size(); ++i) long_report[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> long_expected(65);
    long_expected[0] = 0;
    for (size_t i = 1; i < 65; ++i) long_expected[i] = static_cast<uint8_t>(i);
    const Case cases[] = {
        {"unnumbered gets report ID 0", false, {0x04, 0x02, 0x07, 0x00}, {0x00, 0x04, 0x02, 0x07, 0x00}, 5},
        {"numbered keeps its ID", true, {0x03, 0x04, 0x02}, {0x03, 0x04, 0x02}, 3},
        {"longer reports are cut", false, long_report, long_expected, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        // SOCK_SEQPACKET keeps message boundaries, so one read gets one whole report, as it does
        // from a hidraw node. A stream socket could join or split them.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, fds), 0);
        ombrix::platform::posix::FdDeviceIdentity id;
        id.numbered_reports = c.numbered;
        // fds[0] is handed to the device; the test itself closes only fds[1].
        ombrix::platform::posix::FdHidDevice device(fds[0], id);
        ASSERT_EQ(send(fds[1], c.wire.data(), c.wire.size(), 0), static_cast<ssize_t>(c.wire.size()));
        // The report is already waiting in the socket, and the start must still answer Pending:
        // its arrival is told through read_completion alone.
        ASSERT_EQ(device.start_read(ombrix::platform::Event()).error, ombrix::platform::IoError::Pending);
        ASSERT_EQ(ombrix::platform::wait_any({device.read_completion()}, 20000).status,
                  ombrix::platform::WaitStatus::Signalled);
        std::array<uint8_t, 65> report;
        // A filler that shows whether read_result writes beyond the bytes it reports.
        report.fill(0xEE);
        uint32_t bytes = 0;
        ASSERT_TRUE(device.read_result(report, bytes));
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), report.begin()));
        if (c.expected.size() < 65) {
            EXPECT_EQ(report[c.expected.size()], 0xEE) << "beyond the read";
        }

        const uint8_t out[3] = {0x00, 0x4A, 0x04};
        const auto started = device.start_write(out, 3, ombrix::platform::Event());
        EXPECT_TRUE(started.ok);
        uint8_t got[8] = {};
        // This end is non-blocking too, so the bytes must have been sent by the time start_write
        // returned. The buffer has room for 8, so a packet padded beyond 3 would show.
        EXPECT_EQ(recv(fds[1], got, sizeof got, 0), 3) << "writes carry the report ID first";
        EXPECT_EQ(got[1], 0x4A);
        close(fds[1]);
    }
}

// An acknowledgement written while a read is pending may be the first to find the gauge gone: the
// pending read must still complete (and fail), or the read thread would wait for it for ever.
TEST(FdDevice, ReadInFlightCompletesWhenAWriteFindsThePeerGone) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, fds), 0);
    ombrix::platform::posix::FdHidDevice device(fds[0], {});
    ASSERT_EQ(device.start_read(ombrix::platform::Event()).error, ombrix::platform::IoError::Pending);
    // Closed only after the read was started, so that the read is in flight when the write meets
    // the missing peer.
    close(fds[1]);
    const std::array<uint8_t, 65> ack{0x00, 0x4A, 0x04};
    EXPECT_FALSE(device.start_write(ack.data(), static_cast<uint32_t>(ack.size()), ombrix::platform::Event()).ok);
    ASSERT_EQ(ombrix::platform::wait_any({device.read_completion()}, 20000).status,
              ombrix::platform::WaitStatus::Signalled);
    std::array<uint8_t, 65> report{};
    uint32_t bytes = 0;
    EXPECT_FALSE(device.read_result(report, bytes));
    // Once the loss is known, a new read is refused at the start instead of becoming Pending.
    EXPECT_EQ(device.start_read(ombrix::platform::Event()).error, ombrix::platform::IoError::DeviceNotConnected);
}

TEST(FdDevice, ReadsNeverCompleteOnceThePeerHasGone) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, fds), 0);
    ombrix::platform::posix::FdHidDevice device(fds[0], {});
    close(fds[1]);
    // The result is not looked at: with the peer gone before the first read, what matters is that
    // the completion is signalled and read_result then fails.
    device.start_read(ombrix::platform::Event());
    ASSERT_EQ(ombrix::platform::wait_any({device.read_completion()}, 20000).status,
              ombrix::platform::WaitStatus::Signalled);
    std::array<uint8_t, 65> report{};
    uint32_t bytes = 0;
    EXPECT_FALSE(device.read_result(report, bytes));
    EXPECT_EQ(device.start_read(ombrix::platform::Event()).error, ombrix::platform::IoError::DeviceNotConnected);
    // A refused start signals nothing, and the earlier signal is used up. A caller must therefore
    // check what start_read returns, since waiting after a refusal would only run into its
    // timeout.
    EXPECT_EQ(ombrix::platform::wait_any({device.read_completion()}, 50).status,
              ombrix::platform::WaitStatus::Timeout);
}

}  // namespace
