/*
 * Runs gauge listing and opening over made-up hidraw trees and checks the result, the data handed
 * back and the logged text. Each table row goes through Use, which builds a tree, points a
 * HidrawBackend at it and installs that backend globally, where the discovery functions find it.
 * The table tests call the internal functions with a LogLines sink, while the null-pointer test
 * calls the exported ones and captures standard output. The layout, parse and cancel tests need no
 * tree.
 */
#include "lib/transport/discovery.h"

#include <gtest/gtest.h>

#include "fake_hidraw_tree.h"
#include "lib/OmbrixDll.h"
#include "platform/posix/hidraw.h"

// DeviceEntry lives in the global namespace, so its test helpers do too.
static bool operator==(const DeviceEntry& a, const DeviceEntry& b) {
    return a.VendorID == b.VendorID && a.ProductID == b.ProductID && a.SerialNumber == b.SerialNumber;
}
// gtest finds this by argument-dependent lookup when a comparison fails, so the message shows the
// three numbers instead of raw bytes.
[[maybe_unused]] static void PrintTo(const DeviceEntry& e, std::ostream* os) {
    *os << "{" << e.VendorID << "," << e.ProductID << "," << e.SerialNumber << "}";
}

namespace {

using ombrix::testing::FakeHidraw;
using ombrix::testing::FakeHidrawTree;
using ombrix::testing::HidUevent;

constexpr uint16_t kVendor = GAUGE_VENDOR_ID;

// An empty serial and no serial are different cases: "" is read without complaint and parses to
// -1, while nullopt makes the read itself fail, which is logged as well.
FakeHidraw gauge(int n, uint16_t product, std::optional<std::string> serial, uint16_t vendor = kVendor) {
    return FakeHidraw{"hidraw" + std::to_string(n), HidUevent(vendor, product, serial), std::nullopt};
}

// The messages as the exported functions print them: each line and a line end.
struct LogLines final : ombrix::LogSink {
    // The level is dropped, so the tests pin only the text and the order of the messages.
    void Log(ombrix::LogLevel, std::string_view line) override {
        text += line;
        text += '\n';
    }
    std::string text;
};

// Runs discovery against a made-up set of interfaces.
class Discovery : public ::testing::Test {
protected:
    // May be called repeatedly in one test. The backend is installed as a raw pointer, and the
    // previous one is already destroyed when the new one is set, so no discovery call may come
    // between these steps.
    void Use(const std::vector<FakeHidraw>& devices) {
        tree_ = std::make_unique<FakeHidrawTree>(devices);
        backend_ = std::make_unique<ombrix::platform::posix::HidrawBackend>(tree_->sysfs_root(), tree_->dev_root());
        ombrix::SetHidBackend(backend_.get());
    }
    // Runs before the fixture's members are destroyed, so the global pointer is cleared while the
    // backend still exists.
    void TearDown() override { ombrix::SetHidBackend(nullptr); }

    std::unique_ptr<FakeHidrawTree> tree_;
    // Declared after tree_ so that it is destroyed first, before the tree it reads from.
    std::unique_ptr<ombrix::platform::posix::HidrawBackend> backend_;
};


// Hosts pass arrays of this struct, so its layout is part of the interface; a change of size or
// offset stops the build.
TEST(DeviceEntryLayout, TwelveBytesContiguous) {
    static_assert(sizeof(DeviceEntry) == 12);
    static_assert(offsetof(DeviceEntry, VendorID) == 0);
    static_assert(offsetof(DeviceEntry, ProductID) == 4);
    static_assert(offsetof(DeviceEntry, SerialNumber) == 8);
    DeviceEntry two[2];
    EXPECT_EQ(reinterpret_cast<char*>(&two[1]) - reinterpret_cast<char*>(&two[0]), 12);
}

// The result is not a success flag but the parse result of the last gauge examined: 1 for a
// number, 0 for text without one, -1 for an empty serial, and 0 when there was no gauge. In
// filling mode *count keeps the capacity even if fewer entries were written.
TEST_F(Discovery, Enumerate) {
    struct Case {
        const char* name;
        std::vector<FakeHidraw> devices;
        int32_t capacity;  // -1: counting mode
        int32_t result;
        int32_t count;     // *count afterwards
        std::vector<DeviceEntry> entries;
        std::string output;
    };
    const std::string kUnreadable = "fnTarnelEnumerateDevices 2992: HidD_GetSerialNumberString() error\n";
    // With capacity 2 and serials "11", "22" and "", two entries are filled, yet the third gauge
    // is still parsed and makes the result -1. A serial that yields no number is listed as 0, as
    // "SN-9" shows.
    const Case cases[] = {
        {"no interfaces, counting", {}, -1, 0, 0, {}, ""},
        {"no interfaces, filling", {}, 3, 0, 3, {}, ""},
        {"counting", {gauge(0, 1, "11"), gauge(1, 2, "22"), gauge(2, 3, "33")}, -1, 1, 3, {}, ""},
        {"filling stops at the capacity, the result is still the last device's",
         {gauge(0, 1, "11"), gauge(1, 2, "22"), gauge(2, 3, "")},
         2, -1, 2, {{kVendor, 1, 11}, {kVendor, 2, 22}}, ""},
        {"product 4 is not listed but its parse is the result",
         {gauge(0, 2, "5"), gauge(1, 4, "ABC")}, 4, 0, 4, {{kVendor, 2, 5}}, ""},
        {"empty serial of the last gauge gives -1",
         {gauge(0, 1, "7"), gauge(1, 2, "")}, -1, -1, 2, {}, ""},
        {"serial texts", {gauge(0, 1, "000123"), gauge(1, 1, "123AB"), gauge(2, 1, "  \t42"),
                          gauge(3, 1, "SN-9"), gauge(4, 1, "-17")},
         5, 1, 5, {{kVendor, 1, 123}, {kVendor, 1, 123}, {kVendor, 1, 42}, {kVendor, 1, 0},
                   {kVendor, 1, -17}}, ""},
        {"other vendors are not examined",
         {gauge(0, 1, "3"), gauge(1, 1, "", 0x046D)}, -1, 1, 1, {}, ""},
        {"unreadable serial number is reported and parses as empty",
         {gauge(0, 1, std::nullopt)}, 1, -1, 1, {{kVendor, 1, 0}}, kUnreadable},
        {"interfaces that cannot be opened or read are skipped",
         {gauge(0, 2, "8"), FakeHidraw{"hidraw1", HidUevent(kVendor, 3, "9"), std::nullopt, false},
          FakeHidraw{"hidraw2", std::nullopt, std::nullopt}},
         -1, 1, 1, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.devices);
        // Counting starts from 99 so that a count left unwritten shows up: with no interfaces it
        // must become 0.
        int32_t count = c.capacity < 0 ? 99 : c.capacity;
        // One entry more than the capacity, all preset to -5, so that a write past the end is
        // seen.
        std::vector<DeviceEntry> entries(c.capacity < 0 ? 0 : static_cast<size_t>(c.capacity) + 1,
                                         DeviceEntry{-5, -5, -5});
        LogLines log;
        const int32_t result =
            ombrix::EnumerateGauges(&count, c.capacity < 0 ? nullptr : entries.data(), log);
        EXPECT_EQ(log.text, c.output);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(count, c.count);
        if (c.capacity >= 0) {
            std::vector<DeviceEntry> expected = c.entries;
            // Entries not filled must still hold -5: capacity 4 with one listed gauge compares one
            // real entry and four untouched ones.
            expected.resize(entries.size(), DeviceEntry{-5, -5, -5});
            EXPECT_EQ(entries, expected) << "nothing is written beyond the entries filled";
        }
    }
}

// The exported functions print their messages on standard output.
TEST_F(Discovery, NullPointersAreRefusedWithTheirMessage) {
    // A gauge matching the request below is present, so the refusals come from the null pointers
    // and not from an empty tree.
    Use({gauge(0, 1, "1")});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(fnTarnelEnumerateDevices(nullptr, nullptr), -1);
    EXPECT_EQ(fnTarnelOpenDevice(kVendor, 1, 1, nullptr), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "fnTarnelEnumerateDevices 2957: count==NULL\n"
              "fnTarnelOpenDevice 3042: hDev==NULL\n");
}

// As in listing, the result is the last parse and does not tell whether a device was opened:
// serial 7 among "5" and "6" gives 1 with no device, while "ABC" asked for as 0 gives 0 with one.
// Only the handle tells.
TEST_F(Discovery, Open) {
    struct Case {
        const char* name;
        std::vector<FakeHidraw> devices;
        int32_t vendor, product, serial;
        int32_t result;
        int opened_index;  // which interface's device is handed out; -1 none
        std::string output;
    };
    const Case cases[] = {
        {"no interfaces", {}, kVendor, 1, 1, 0, -1, ""},
        {"first match in discovery order",
         {gauge(0, 2, "5"), gauge(1, 2, "812"), gauge(2, 2, "812")}, kVendor, 2, 812, 1, 1, ""},
        {"serial text with leading zeros", {gauge(0, 1, "000123")}, kVendor, 1, 123, 1, 0, ""},
        {"no such serial: the last parse, nothing opened",
         {gauge(0, 2, "5"), gauge(1, 2, "6")}, kVendor, 2, 7, 1, -1, ""},
        {"no such product", {gauge(0, 2, "5"), gauge(1, 2, "")}, kVendor, 3, 5, -1, -1, ""},
        {"any vendor may be asked for",
         {gauge(0, 2, "5"), gauge(1, 9, "77", 0x046D)}, 0x046D, 9, 77, 1, 1, ""},
        {"a text without a number is serial 0, as listed", {gauge(0, 1, "ABC")}, kVendor, 1, 0, 0, 0, ""},
        {"unreadable serial number",
         {gauge(0, 1, std::nullopt)}, kVendor, 1, 5, -1, -1,
         "fnTarnelOpenDevice 3072: HidD_GetSerialNumberString() error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.devices);
        OmbrixDeviceHandle device = nullptr;
        LogLines log;
        EXPECT_EQ(ombrix::OpenGauge(c.vendor, c.product, c.serial, &device, log), c.result);
        EXPECT_EQ(log.text, c.output);
        if (c.opened_index < 0) {
            EXPECT_EQ(device, nullptr) << "*device is written only on success";
            continue;
        }
        ASSERT_NE(device, nullptr);
        const auto opened = ombrix::platform::device_from_handle(device);
        ASSERT_TRUE(opened);
        uint16_t vendor = 0, product = 0;
        ASSERT_TRUE(opened->attributes(vendor, product));
        std::u16string serial;
        ASSERT_TRUE(opened->serial_number(serial));
        // Opens the expected interface a second time and compares the raw serial texts, so
        // "000123" must come back with its zeros although it was asked for as 123.
        auto expected = backend_->open_interface(c.opened_index);
        std::u16string expected_serial;
        expected->serial_number(expected_serial);
        EXPECT_EQ(serial, expected_serial);
        EXPECT_EQ(vendor, c.vendor);
        // The caller owns the handle, so each case closes its own before the next one replaces the
        // backend.
        EXPECT_TRUE(ombrix::platform::close_device_handle(device));
        EXPECT_FALSE(ombrix::platform::device_from_handle(device)) << "a closed handle finds nothing";
    }
}

// Leading whitespace is skipped, a sign must touch its digits, parsing stops at the first other
// character, and values out of range are clamped to the int32_t limits.
TEST(SerialNumberParse, LikeLongConversionOnWideText) {
    struct Case {
        std::u16string text;
        int result;
        int32_t number;
    };
    const Case cases[] = {
        {u"", -1, -9},        {u" \t\r\n", -1, -9},   {u"0", 1, 0},
        {u"000123", 1, 123},  {u"123AB", 1, 123},     {u"  42", 1, 42},
        {u"+7", 1, 7},        {u"-5x", 1, -5},        {u"-", 0, -9},
        {u"+ 1", 0, -9},      {u"A12", 0, -9},        {u"12 34", 1, 12},
        {u"99999999999", 1, INT32_MAX},               {u"-99999999999", 1, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // Preset to -9 to show that the number is written only when the result is 1.
        int32_t number = -9;
        EXPECT_EQ(ombrix::ParseSerialNumber(c.text, number), c.result);
        EXPECT_EQ(number, c.number);
    }
}

// Checks the state before the first download, so no test that starts one may run earlier in this
// process.
TEST(Cancel, BeforeAnyDownloadSignalsNothing) { EXPECT_EQ(fnTarnelCancelIO(), -1); }

}  // namespace
