// Every fault a gauge can inject, doing what its option says.
#include <errno.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gaugesim/gauge_device.h"
#include "gaugesim/gauge_firmware.h"
#include "test_host.h"
#include "xmldoc/xmldoc.h"

namespace ombrix::gaugesim::test {
namespace {

using Labels = std::vector<std::string>;

// Reads in binary so that the text compares byte for byte with what the gauge sends. A file that
// cannot be opened comes back as an empty string, not as a failure.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A thickness gauge whose batch response is five packets: S c0 c1 c2 E.
std::string five_packet_gauge(const std::string& more) {
    // The extra options are appended as they stand, so they have to start with a comma. With
    // progress=0 no progress packet comes in between to shift the packet numbers that the faults
    // refer to.
    return "pid=17,sn=1001,progress=0,memory=" + data_path("short.xml") + more;
}

TEST(GaugeFaults, PacketFaultsWithoutHandshake) {
    struct Case {
        const char* faults;
        Labels expected;
        bool ends;  // the channel ends after the expected packets
    };
    // Packet numbers start at 1 and follow the gauge's own sequence, not what reaches the host: S
    // is 1, c0 2, c1 3, c2 4, E 5. So E is still 5 after drop:1, and the second copy of c0 from
    // repeat:2 takes no number, which leaves c1 as packet 3 for disconnect:3. That fault ends the
    // channel once packet 3 is out, disconnect:0 before the first.
    for (const Case& c : {
             Case{"", {"S", "c0", "c1", "c2", "E"}, false},
             Case{",fault=drop:3", {"S", "c0", "c2", "E"}, false},
             Case{",fault=drop:1,fault=drop:5", {"c0", "c1", "c2"}, false},
             Case{",fault=repeat:3", {"S", "c0", "c1", "c1", "c2", "E"}, false},
             Case{",fault=swap:3", {"S", "c0", "c2", "c1", "E"}, false},
             // The last packet has none to follow: it goes out once the gauge waits for the host.
             Case{",fault=swap:5", {"S", "c0", "c1", "c2", "E"}, false},
             Case{",fault=disconnect:3", {"S", "c0", "c1"}, true},
             Case{",fault=disconnect:0", {}, true},
             Case{",fault=repeat:2,fault=disconnect:3", {"S", "c0", "c0", "c1"}, true},
         }) {
        SCOPED_TRACE(c.faults);
        GaugeDevice device(gauge(five_packet_gauge(c.faults)));
        TestHost host(device);
        host.request(KR41_BatchDataReq);
        std::vector<Packet> got;
        if (c.ends) {
            EXPECT_TRUE(host.read_to_end(&got));
        } else {
            // Reads just the expected number of packets, because the channel is still open and has
            // no end to read up to.
            for (std::size_t i = 0; i < c.expected.size(); ++i) {
                const std::optional<Packet> p = host.read();
                ASSERT_TRUE(p);
                got.push_back(*p);
            }
            // Nothing more follows: once the response is done, the gauge disconnects on request
            // of the test and the channel ends right behind the expected packets.
            ASSERT_TRUE(device.events().wait_for(EventKind::response_done, 1, kGenerous));
            device.stop();
            std::vector<Packet> more;
            EXPECT_TRUE(host.read_to_end(&more));
            EXPECT_EQ(labels(more), Labels{});
        }
        EXPECT_EQ(labels(got), c.expected);
    }
}

TEST(GaugeFaults, StallStopsSendingButKeepsTheChannel) {
    GaugeDevice device(gauge(five_packet_gauge(",fault=stall:2")));
    TestHost host(device);
    host.request(KR41_BatchDataReq);
    std::vector<Packet> got;
    for (int i = 0; i < 2; ++i) got.push_back(*host.read());
    // Waiting for the event makes sure that the gauge has reached the stall before the second
    // request is written.
    ASSERT_TRUE(device.events().wait_for(EventKind::stalled, 1, kGenerous));
    // The stalled gauge still takes the host's writes.
    host.request(KR41_BatchDataReq);
    device.stop();
    std::vector<Packet> more;
    // The channel ends here because of stop(), not because of the stall.
    EXPECT_TRUE(host.read_to_end(&more));
    EXPECT_EQ(labels(got), (Labels{"S", "c0"}));
    EXPECT_EQ(labels(more), Labels{});
}

TEST(GaugeFaults, NeverAnswerTakesRequestsAndSendsNothing) {
    GaugeDevice device(gauge(five_packet_gauge(",fault=never-answer,handshake=yes")));
    TestHost host(device);
    host.request(KR41_DataReq, kHandshakeItem);
    host.request(KR41_BatchDataReq);
    ASSERT_TRUE(device.events().wait_for(EventKind::request, 2, kGenerous));
    // The four are the data response DS D D DE: its 73-byte yes document takes two chunks of up to
    // 60 bytes between start and end. They count as dropped, so the gauge does work out its answer
    // and holds back only the sending.
    ASSERT_TRUE(device.events().wait_for(EventKind::packet_dropped, 4, kGenerous));
    device.stop();
    std::vector<Packet> got;
    EXPECT_TRUE(host.read_to_end(&got));
    EXPECT_EQ(labels(got), Labels{});
    EXPECT_EQ(device.events().count(EventKind::packet_sent), 0u);
}

TEST(GaugeFaults, NeverAcceptLeavesWritesUncompleted) {
    GaugeDevice device(gauge(five_packet_gauge(",fault=never-accept")));
    TestHost host(device);
    // The socket takes a few reports into its queue, then no more: writes stop completing.
    const Packet request = make_packet(KR41_BatchDataReq, 0, {});
    std::size_t written = 0;
    // The bound ends the loop even if the gauge does read; the check on the count then fails
    // instead of the test hanging.
    for (; written < 100000; ++written) {
        // MSG_DONTWAIT makes a full queue return EAGAIN instead of blocking the test, and
        // MSG_NOSIGNAL makes a lost peer an error code instead of a SIGPIPE.
        if (::send(host.fd(), request.bytes.data(), request.bytes.size(),
                   MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
            EXPECT_EQ(errno, EAGAIN);
            break;
        }
    }
    EXPECT_LT(written, 100000u);
    // The host closing is still noticed, and nothing was ever read or answered.
    host.close();
    ASSERT_TRUE(device.events().wait_for(EventKind::closed, 1, kGenerous));
    EXPECT_EQ(device.events().count(EventKind::request), 0u);
    EXPECT_EQ(device.events().count(EventKind::report_ignored), 0u);
}

TEST(GaugeFaults, MalformedDocumentIsNotWellFormed) {
    for (const char* name : {"short.xml", "thickness.xml", "climate.xml"}) {
        SCOPED_TRACE(name);
        const std::string memory = read_file(data_path(name));
        GaugeDevice device(
            gauge("pid=17,sn=1,fault=malformed,handshake=yes,memory=" + data_path(name)));
        TestHost host(device);
        host.request(KR41_BatchDataReq);
        // The handshake option takes effect only once the host has asked for the handshake item.
        // This host has not, so it reads the batch without acknowledging.
        const BatchText batch = read_batch(host, false);
        EXPECT_EQ(batch.text, malformed_document(memory));
        EXPECT_EQ(batch.text.size(), memory.size() - 1);
        xmldoc::Document doc;
        // The unchanged document has to load, so that the refusal after it is down to the fault
        // and not to the sample file.
        EXPECT_TRUE(doc.load_text(memory));
        EXPECT_FALSE(doc.load_text(batch.text));
    }
}

TEST(GaugeFaults, DropWithHandshakeIsRecoveredByResending) {
    // Packets count from the opening: the data response DS D D DE is 1..4, S is 5, c0 is 6.
    GaugeDevice device(
        gauge(five_packet_gauge(",handshake=yes,ack-timeout=20,retries=1000,fault=drop:6")));
    TestHost host(device);
    host.request(KR41_DataReq, kHandshakeItem);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(host.read());
    host.request(KR41_BatchDataReq);
    const BatchText batch = read_batch(host, true);
    EXPECT_EQ(batch.text, read_file(data_path("short.xml")));
    // No gap appears because the gauge repeats c0 until it is acknowledged and does not go on to
    // c1.
    EXPECT_EQ(batch.gaps, 0);
    // drop:6 takes out a single sending, so the resent c0 gets through. A slow host may let more
    // than one timeout pass, hence the lower bound on those.
    EXPECT_EQ(device.events().count(EventKind::packet_dropped), 1u);
    EXPECT_GE(device.events().count(EventKind::ack_timeout), 1u);
}

TEST(GaugeFaults, CountsStartAgainWithEveryOpening) {
    GaugeDevice device(gauge(five_packet_gauge(",fault=disconnect:2")));
    // The host of each pass is destroyed before the next one opens, which starts a new session. If
    // the count ran on, packet 2 would come up in the first opening only.
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        TestHost host(device);
        host.request(KR41_BatchDataReq);
        std::vector<Packet> got;
        EXPECT_TRUE(host.read_to_end(&got));
        EXPECT_EQ(labels(got), (Labels{"S", "c0"}));
    }
    EXPECT_EQ(device.events().count(EventKind::disconnected), 3u);
}

TEST(GaugeFaults, AdhesionResponseFaults) {
    struct Case {
        const char* faults;
        Labels expected;
    };
    // px-a.dat: H x1 x2 x3.
    for (const Case& c : {
             Case{",fault=drop:2", {"H", "x2", "x3"}},
             Case{",fault=swap:1", {"x1", "H", "x2", "x3"}},
             Case{",fault=repeat:4", {"H", "x1", "x2", "x3", "x3"}},
             Case{",fault=disconnect:1", {"H"}},
         }) {
        SCOPED_TRACE(c.faults);
        // No pid or sn is given: the tester's memory file supplies both.
        GaugeDevice device(gauge("memory=" + data_path("px-a.dat") + c.faults));
        TestHost host(device);
        host.request(KR41_PxData);
        std::vector<Packet> got;
        // The count takes in the second copy from repeat:4, five sendings for four packets, and
        // leaves out a dropped packet. Stopping earlier could cut the response short; what has
        // been sent can still be read afterwards.
        ASSERT_TRUE(device.events().wait_for(EventKind::packet_sent, c.expected.size(), kGenerous));
        device.stop();
        EXPECT_TRUE(host.read_to_end(&got));
        EXPECT_EQ(labels(got), c.expected);
    }
}

}  // namespace
}  // namespace ombrix::gaugesim::test
