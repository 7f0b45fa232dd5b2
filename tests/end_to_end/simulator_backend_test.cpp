// The library's simulator backend: with OMBRIX_SIMULATOR set, discovery lists and opens the
// simulator's gauges, and an opened gauge speaks through the same fd device as a hidraw node.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <thread>

#include <vector>

#include "device_lock_cases.h"
#include "end_to_end_support.h"
#include "in_process_simulator.h"
#include "lib/OmbrixDll.h"
#include "platform/events.h"
#include "platform/hid.h"
#include "platform/posix/hid_simulator.h"
#include "platform/posix/hidraw.h"
#include "platform/posix/sim_protocol.h"

// DeviceEntry lives in the global namespace: so must what compares and prints it.
static bool operator==(const DeviceEntry& a, const DeviceEntry& b) {
    // Lets EXPECT_EQ compare whole vectors of entries, so a wrong order fails as surely as a wrong
    // value.
    return a.VendorID == b.VendorID && a.ProductID == b.ProductID &&
           a.SerialNumber == b.SerialNumber;
}

// Called from gtest's templates, which find it by argument-dependent lookup when a failed
// comparison is printed.
[[maybe_unused]] static void PrintTo(const DeviceEntry& e, std::ostream* os) {
    *os << "{" << e.VendorID << ", " << e.ProductID << ", " << e.SerialNumber << "}";
}

namespace end_to_end_test {
namespace {

const std::string kVendor = "vid=" + std::to_string(GAUGE_VENDOR_ID);

struct DiscoveryCase {
    const char* name;
    std::vector<std::string> gauges;
    int32_t count;                     // what counting mode reports
    std::vector<DeviceEntry> entries;  // what filling mode writes
    int32_t result;                    // the enumeration's result
};

// Enumerates each set of gauges twice, as a caller would: with a null buffer to learn the count,
// then with a buffer of that capacity. Both calls must agree on result and count.
TEST(SimulatorBackend, DiscoveryListsTheSimulatorsGauges) {
    const int32_t v = GAUGE_VENDOR_ID;
    // In the second case six gauges give three entries: products 17 and 21 and vendor 0x1234 are
    // left out, and the order of the options is kept. The serial number is read as a number from
    // its leading digits, past blanks and zeros, so "  000123AB" gives 123, while "X12" gives 0.
    // The result is separate from the count: the third case lists one tester and still returns -1.
    const DiscoveryCase cases[] = {
        {"no gauge", {}, 0, {}, 0},
        {"testers among other gauges",
         {"pid=2,sn=812", "pid=17,sn=1001", "pid=3,sn=  000123AB", "vid=0x1234,pid=1,sn=555",
          "pid=1,sn=777", "pid=21,sn=2002"},
         3,
         {{v, 2, 812}, {v, 3, 123}, {v, 1, 777}},
         1},
        // The last gauge of our vendor decides the result, tester or not.
        {"last gauge without a serial number", {"pid=2,sn=812", "pid=21,sn="}, 1, {{v, 2, 812}}, -1},
        {"serial number without digits", {"pid=1,sn=X12"}, 1, {{v, 1, 0}}, 0},
    };
    for (const DiscoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        InProcessSimulator simulator(c.gauges);
        // No case expects -5, so a count left unwritten fails the comparison below.
        int32_t count = -5;
        EXPECT_EQ(fnTarnelEnumerateDevices(&count, nullptr), c.result);
        EXPECT_EQ(count, c.count);
        // The extra record also keeps data() from being null when the count is 0, so the second
        // call is a filling call even for the empty list.
        std::vector<DeviceEntry> entries(static_cast<size_t>(count) + 1, DeviceEntry{-1, -1, -1});
        int32_t capacity = count;
        EXPECT_EQ(fnTarnelEnumerateDevices(&capacity, entries.data()), c.result);
        EXPECT_EQ(capacity, count);
        // One record more than the count: it must stay as it was.
        std::vector<DeviceEntry> expected = c.entries;
        expected.push_back(DeviceEntry{-1, -1, -1});
        EXPECT_EQ(entries, expected);
    }
}

// Opening takes products that discovery leaves out, such as 17, and other vendors too; vendor,
// product and serial number must all match.
TEST(SimulatorBackend, OpensAnyGaugeByIdentity) {
    InProcessSimulator simulator(
        {"pid=2,sn=812", "pid=17,sn=1001", "vid=0x1234,pid=1,sn=555", "pid=2,sn=812 second"});
    struct OpenCase {
        int32_t vendor, product, serial;
        bool opened;
    };
    const int32_t v = GAUGE_VENDOR_ID;
    // The refused cases each miss by one part: 813 is no gauge's serial number, product 3 is not
    // there, and 812 belongs to product 2 of another vendor than 0x1234.
    for (const OpenCase& c : {OpenCase{v, 2, 812, true}, OpenCase{v, 17, 1001, true},
                              OpenCase{0x1234, 1, 555, true}, OpenCase{v, 2, 813, false},
                              OpenCase{v, 3, 812, false}, OpenCase{0x1234, 1, 812, false}}) {
        SCOPED_TRACE(std::to_string(c.vendor) + " " + std::to_string(c.product) + " " +
                     std::to_string(c.serial));
        OmbrixDeviceHandle device = nullptr;
        fnTarnelOpenDevice(c.vendor, c.product, c.serial, &device);
        EXPECT_EQ(device != nullptr, c.opened);
        if (device) {
            // Looks behind the exported handle to ask the device itself for its identity, which
            // shows that the right gauge was opened and not merely some gauge.
            const auto hid = ombrix::platform::device_from_handle(reinterpret_cast<ombrix::platform::DeviceHandle>(device));
            ASSERT_NE(hid, nullptr);
            uint16_t vendor = 0, product = 0;
            EXPECT_TRUE(hid->attributes(vendor, product));
            EXPECT_EQ(vendor, c.vendor);
            EXPECT_EQ(product, c.product);
            // The handle is the caller's to close; doing it here ends the session before the next
            // case opens its own.
            EXPECT_TRUE(ombrix::platform::close_device_handle(reinterpret_cast<ombrix::platform::DeviceHandle>(device)));
        }
    }
}

// Writes one output report and reads the first input report the gauge answers with.
bool Exchange(ombrix::platform::HidDevice& device, const std::vector<uint8_t>& report,
              std::array<uint8_t, ombrix::platform::kReportSize>& answer, uint32_t& bytes) {
    // One manual-reset event serves the write and then the read. That works because the read
    // starts after the write has finished.
    const ombrix::platform::Event completion = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
    ombrix::platform::IoStatus written = device.start_write(report.data(), static_cast<uint32_t>(report.size()), completion);
    uint32_t count = 0;
    while (!written.ok && written.error == ombrix::platform::IoError::Pending) written = device.poll_write(count);
    // A write that failed outright ends the exchange, since no answer could be expected to it.
    if (!written.ok) return false;
    const ombrix::platform::IoStatus reading = device.start_read(completion);
    // A read that has just started must report Pending, even if the answer is already on its way;
    // any other state counts as a failed exchange.
    if (reading.error != ombrix::platform::IoError::Pending) return false;
    const ombrix::platform::WaitResult ready = ombrix::platform::wait_any({device.read_completion()}, 20000);
    // The result is fetched only once the wait was signalled, so a timeout after 20 seconds
    // returns false and leaves the answer untouched by this call.
    return ready.status == ombrix::platform::WaitStatus::Signalled && device.read_result(answer, bytes);
}

TEST(SimulatorBackend, GaugeSpeaksWithHidrawFraming) {
    InProcessSimulator simulator({"pid=2,sn=Ä-812,in=65,out=65", "pid=17,sn=1001"});
    // Built straight from the socket path, so this test does not depend on how the environment
    // variable is looked up.
    ombrix::platform::posix::SimulatorBackend backend(simulator.socket_path());
    // Two gauges make 0 and 1 the valid indexes; 2 and -1 check both sides of that range.
    ASSERT_EQ(backend.count_interfaces(), 2);
    EXPECT_EQ(backend.open_interface(2), nullptr);
    EXPECT_EQ(backend.open_interface(-1), nullptr);

    const auto device = backend.open_interface(0);
    ASSERT_NE(device, nullptr);
    std::u16string serial;
    ASSERT_TRUE(device->serial_number(serial));
    // The non-ASCII letter shows that the serial number is converted to UTF-16 and not widened
    // byte by byte, which would turn its two UTF-8 bytes into two characters.
    EXPECT_EQ(serial, u"Ä-812");
    ombrix::platform::HidCapabilities caps;
    ASSERT_TRUE(device->capabilities(caps));
    EXPECT_EQ(caps.input_report_length, 65);
    EXPECT_EQ(caps.output_report_length, 65);

    // The adhesion request: report ID 0, type KR41_PxData. The tester answers with its header
    // packet, which arrives with the report ID 0 put back in front.
    std::vector<uint8_t> request(65, 0);
    request[1] = 0x01;
    std::array<uint8_t, ombrix::platform::kReportSize> answer{};
    uint32_t bytes = 0;
    ASSERT_TRUE(Exchange(*device, request, answer, bytes));
    EXPECT_EQ(bytes, 65u);
    EXPECT_EQ(answer[0], 0);
    EXPECT_EQ(answer[1], 0x01);
}

// A stand-in for gaugesim that answers LIST with one gauge and OPEN with `answers`, one message
// each, then sends one more report and waits for the client to close.
class ScriptedSimulator {
public:
    // Binds and listens before the thread starts, so a client may connect as soon as the
    // constructor returns. SOCK_SEQPACKET keeps message boundaries: one send here is one receive
    // at the client.
    ScriptedSimulator(const fs::path& socket_path, std::vector<std::string> answers)
        : listener_(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 4), 0);
        thread_ = std::thread([this, answers = std::move(answers)] { Serve(answers); });
    }
    // The shutdown wakes the blocked accept, whose failure ends Serve. The descriptor is closed
    // after the join, so the thread cannot be left using a number that has been given to something
    // else. The join also waits for a connection being served, so a client must have closed its
    // device first.
    ~ScriptedSimulator() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }

private:
    // Serves one connection at a time and takes one request from each. Whatever is not LIST is
    // answered as an OPEN.
    void Serve(const std::vector<std::string>& answers) {
        for (;;) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            char request[64] = {};
            const ssize_t n = recv(connection, request, sizeof request, 0);
            const std::string_view asked(request, n > 0 ? static_cast<size_t>(n) : 0);
            // MSG_NOSIGNAL keeps a client that has already hung up, as after a refusal, from
            // ending the test process with SIGPIPE.
            const auto say = [&](const std::string& m) { send(connection, m.data(), m.size(), MSG_NOSIGNAL); };
            if (asked == "LIST") {
                say(ombrix::gaugesim::protocol::format_list({{static_cast<uint16_t>(GAUGE_VENDOR_ID), 2, 65, 65, "812"}}));
            } else {
                for (const std::string& answer : answers) say(answer);
                // Sent without a pause, so it may already be queued behind the answer when the
                // client reads that. A client that took too much while opening would lose it.
                say(std::string(64, '\x04'));
                char c;
                // Holds the connection open until recv reports that the client closed or failed;
                // closing sooner would look to the client like a gauge that went away.
                while (recv(connection, &c, 1, 0) > 0) {
                }
            }
            close(connection);
        }
    }

    int listener_;
    std::thread thread_;
};

TEST(SimulatorBackend, OpenWaitsForTheAnswerPastReportsOfARunningSession) {
    // Filled with 0x29 where the report after the answer holds 0x04, so the first data byte tells
    // which of the two was read.
    const std::string report(64, '\x29');
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        bool opened;
    };
    // With {report, report, "OK"} the opening must pass over two reports and then succeed. An ERR
    // message, even behind a report, and a message that is neither report nor answer must both
    // give no device.
    for (const Case& c : {Case{"answer alone", {"OK"}, true},
                          Case{"reports first", {report, report, "OK"}, true},
                          Case{"refused", {report, "ERR no such gauge"}, false},
                          Case{"not the protocol", {"HELLO"}, false}}) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path socket_path = scratch / "sim.sock";
        ScriptedSimulator simulator(socket_path, c.answers);
        // Declared after the simulator and so destroyed before it, which closes the connection
        // that the simulator's destructor waits on.
        const auto device = ombrix::platform::posix::open_simulated_gauge(socket_path.string(), 0);
        ASSERT_EQ(device != nullptr, c.opened);
        if (!device) continue;
        // The first report read is the one sent after the answer.
        const ombrix::platform::Event completion = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
        device->start_read(completion);
        ASSERT_EQ(ombrix::platform::wait_any({device->read_completion()}, 20000).status,
                  ombrix::platform::WaitStatus::Signalled);
        std::array<uint8_t, ombrix::platform::kReportSize> got{};
        uint32_t bytes = 0;
        ASSERT_TRUE(device->read_result(got, bytes));
        EXPECT_EQ(bytes, 65u);
        // Byte 0 is the report ID and the 64 data bytes follow, hence 65 in all. A 0x29 here would
        // mean that a report from before the answer had been kept.
        EXPECT_EQ(got[1], 0x04);
    }
}

// The simulator's LOCK connection: a wait given up closes it, which gives up its place.
TEST(SimulatorBackend, AWaitForTheGaugesLockEndsOnACancelOrItsDeadline) {
    // Two devices opened on the same gauge compete for its lock. Both are declared after the
    // simulator, so they close while it still serves.
    InProcessSimulator simulator({"pid=17,sn=1001"});
    std::unique_ptr<ombrix::platform::HidDevice> first =
        ombrix::platform::posix::open_simulated_gauge(simulator.socket_path(), 0);
    std::unique_ptr<ombrix::platform::HidDevice> second =
        ombrix::platform::posix::open_simulated_gauge(simulator.socket_path(), 0);
    ASSERT_TRUE(first && second);
    test_support::ExpectDeviceLockWaitsWithinTheirLimits(*first, *second);
}

// Walks the variable through unset, empty and naming a socket that does not exist. The first two
// give no simulator backend; the third does, though nothing can be reached through it.
TEST(SimulatorBackend, ChosenOnlyWhileTheVariableIsSet) {
    const char* variable = ombrix::gaugesim::protocol::kSocketEnvironmentVariable;
    // Starts from a known state, whatever the environment of the test run holds.
    unsetenv(variable);
    EXPECT_EQ(ombrix::platform::posix::simulator_backend_from_environment(), nullptr);
    EXPECT_NE(dynamic_cast<ombrix::platform::posix::HidrawBackend*>(&ombrix::platform::system_hid_backend()), nullptr);
    setenv(variable, "", 1);
    EXPECT_EQ(ombrix::platform::posix::simulator_backend_from_environment(), nullptr);

    // A simulator that is not there has no gauges: the platform's own interfaces are not used
    // instead.
    setenv(variable, "/nonexistent/gaugesim.sock", 1);
    // Comparing addresses shows that both functions give the same backend object, not two that
    // behave alike.
    EXPECT_EQ(&ombrix::platform::system_hid_backend(), ombrix::platform::posix::simulator_backend_from_environment());
    EXPECT_EQ(ombrix::platform::system_hid_backend().count_interfaces(), 0);
    EXPECT_EQ(ombrix::platform::system_hid_backend().open_interface(0), nullptr);
    int32_t count = -1;
    // The unreachable simulator counts as an empty list and not as an error: the result is 0, and
    // count goes from -1 to 0.
    EXPECT_EQ(fnTarnelEnumerateDevices(&count, nullptr), 0);
    EXPECT_EQ(count, 0);
    unsetenv(variable);
}

}  // namespace
}  // namespace end_to_end_test
