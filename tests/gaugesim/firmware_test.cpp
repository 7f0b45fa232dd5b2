// The gauge's answers, driven over a socketpair as the library drives a gauge.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gaugesim/gauge_device.h"
#include "gaugesim/gauge_firmware.h"
#include "test_host.h"

namespace ombrix::gaugesim::test {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string short_gauge(const std::string& more = {}) {
    return "pid=17,sn=1001,memory=" + data_path("short.xml") + more;
}

// Reads a data response (start, chunks, end) and returns its text.
std::string read_data_response(TestHost& host) {
    std::string text;
    std::optional<Packet> p = host.read();
    EXPECT_TRUE(p && p->type() == KR41_DataRespStart);
    while ((p = host.read()) && p->type() == KR41_DataResp) text += p->payload_text();
    EXPECT_TRUE(p && p->type() == KR41_DataRespEnd);
    return text;
}

TEST(GaugeHandshake, AnswersYesNoOrNothingAsConfigured) {
    struct Case {
        const char* answer;
        const char* document;  // nullptr: no data response at all
    };
    for (const Case& c : {
             Case{"yes",
                  "<data><krxx_hid_handshake_support>yes</krxx_hid_handshake_support></data>"},
             Case{"no", "<data><krxx_hid_handshake_support>no</krxx_hid_handshake_support></data>"},
             Case{"silent", nullptr},
         }) {
        SCOPED_TRACE(c.answer);
        GaugeDevice device(gauge(short_gauge(",handshake=") + c.answer));
        TestHost host(device);
        host.request(KR41_DataReq, kHandshakeItem);
        // The batch request right behind it: a gauge answers in order, so a silent one's first
        // packet is the batch start.
        host.request(KR41_BatchDataReq);
        if (c.document) {
            EXPECT_EQ(read_data_response(host), c.document);
        }
        const BatchText batch = read_batch(host, c.answer == std::string("yes"));
        EXPECT_EQ(batch.text, read_file(data_path("short.xml")));
    }
}

TEST(GaugeHandshake, OtherItemsAndNonGaugeRequestsGoUnanswered) {
    GaugeDevice device(gauge(short_gauge(",handshake=yes")));
    TestHost host(device);
    host.request(KR41_DataReq, "krxx_batch_download");
    host.request(KR41_DataReq, "krxx_hid_handshake_suppor");  // one character short
    host.request(KR41_PxData);                                 // a tester's request
    host.request(0x77);
    host.ack(make_packet(KR41_BatchDataRespStart, 0, {}));     // an ack out of a response
    host.request(KR41_BatchDataReq);
    // Nothing before the batch response; no handshake agreed, so no acknowledgements needed.
    std::vector<Packet> all;
    const BatchText batch = read_batch(host, false, &all);
    EXPECT_EQ(labels(all), (std::vector<std::string>{"S", "c0", "c1", "c2", "E"}));
    EXPECT_EQ(batch.text, read_file(data_path("short.xml")));
    EXPECT_EQ(device.events().count(EventKind::report_ignored), 5u);
}

TEST(GaugeBatchResponse, ChunksNumbersAndProgressReports) {
    for (const char* name : {"short.xml", "thickness.xml", "climate.xml"}) {
        SCOPED_TRACE(name);
        const std::string memory = read_file(data_path(name));
        GaugeDevice device(gauge("pid=21,sn=7,progress=3,memory=" + data_path(name)));
        TestHost host(device);
        host.request(KR41_BatchDataReq);
        std::vector<Packet> all;
        const BatchText batch = read_batch(host, false, &all);
        EXPECT_EQ(batch.text, memory);
        EXPECT_EQ(batch.gaps + batch.repeats, 0);

        const std::size_t total = (memory.size() + 59) / 60;
        std::size_t chunks = 0;
        ASSERT_EQ(label(all.front()), "S");
        for (std::size_t i = 1; i + 1 < all.size(); ++i) {
            const Packet& p = all[i];
            if (p.type() == KR41_Progress) {
                EXPECT_EQ(chunks % 3, 0u);
                EXPECT_EQ(p.payload_text(), progress_document(total, chunks));
                continue;
            }
            ASSERT_EQ(p.type(), KR41_BatchDataResp);
            EXPECT_EQ(p.number(), chunks);
            EXPECT_EQ(p.length(), std::min<std::size_t>(60, memory.size() - chunks * 60));
            ++chunks;
        }
        EXPECT_EQ(chunks, total);
        EXPECT_EQ(label(all.back()), "E");
    }
}

TEST(GaugeBatchResponse, ProgressReportsFitOnePacketAndParse) {
    // The largest numbers a 32-bit count can hold still fit the 60 payload bytes.
    EXPECT_LE(progress_document(4294967295u, 4294967295u).size(), kPayloadSize);
    EXPECT_EQ(progress_document(12, 3), "<progress total_counts=\"12\" count=\"3\"/>");
}

TEST(GaugeBatchResponse, EmptyDocumentIsStartAndEnd) {
    GaugeDevice device(gauge("pid=17,sn=1"));
    TestHost host(device);
    host.request(KR41_BatchDataReq);
    std::vector<Packet> all;
    EXPECT_EQ(read_batch(host, false, &all).text, "");
    EXPECT_EQ(labels(all), (std::vector<std::string>{"S", "E"}));
}

TEST(GaugeBatchResponse, PacketNumbersWrapAfter65535) {
    // 65537 chunks: the last one carries number 0 again.
    const std::string memory = std::string(65537 * 60 - 10, 'x');
    GaugeConfig config = gauge("pid=17,sn=1,progress=0");
    config.memory.document = memory;
    GaugeDevice device(std::move(config));
    TestHost host(device);
    host.request(KR41_BatchDataReq);
    std::vector<Packet> all;
    const BatchText batch = read_batch(host, false, &all);
    EXPECT_EQ(batch.text.size(), memory.size());
    EXPECT_EQ(batch.gaps + batch.repeats, 0);
    ASSERT_EQ(all.size(), 65537u + 2);
    EXPECT_EQ(all[65536].number(), 65535);
    EXPECT_EQ(all[65537].number(), 0);
    EXPECT_EQ(all[65537].length(), 50);
}

TEST(GaugeAckHandshake, EveryBatchPacketWaitsForItsAcknowledgement) {
    // A long timeout: with every packet acknowledged, nothing may come twice.
    GaugeDevice device(gauge(short_gauge(",handshake=yes,ack-timeout=600000,progress=2")));
    TestHost host(device);
    host.request(KR41_DataReq, kHandshakeItem);
    read_data_response(host);
    host.request(KR41_BatchDataReq);

    // Until the start packet is acknowledged the gauge sends nothing else: the host's own
    // request is taken and ignored meanwhile, and the start is all there is.
    const std::optional<Packet> start = host.read();
    ASSERT_TRUE(start);
    EXPECT_EQ(label(*start), "S");
    host.request(KR41_BatchDataReq);
    ASSERT_TRUE(device.events().wait_for(EventKind::report_ignored, 1, kGenerous));
    host.ack(*start);

    std::vector<Packet> all;
    const BatchText batch = read_batch(host, true, &all);
    EXPECT_EQ(labels(all), (std::vector<std::string>{"c0", "c1", "P", "c2", "E"}));
    EXPECT_EQ(batch.text, read_file(data_path("short.xml")));
    ASSERT_TRUE(device.events().wait_for(EventKind::response_done, 2, kGenerous));
    EXPECT_EQ(device.events().count(EventKind::ack), 5u);
    EXPECT_EQ(device.events().count(EventKind::ack_timeout), 0u);
}

TEST(GaugeAckHandshake, MissingAcknowledgementBringsTheChunkAgain) {
    GaugeDevice device(gauge(short_gauge(",handshake=yes,ack-timeout=20,retries=1000,progress=0")));
    TestHost host(device);
    host.request(KR41_DataReq, kHandshakeItem);
    read_data_response(host);
    host.request(KR41_BatchDataReq);

    BatchText batch;
    std::vector<std::string> seen;
    bool withheld = false;
    while (!batch.ended) {
        const std::optional<Packet> p = host.read();
        ASSERT_TRUE(p);
        seen.push_back(label(*p));
        batch.take(*p);
        // Chunk 1 goes unacknowledged the first time: the gauge must send it again.
        if (label(*p) == "c1" && !withheld) {
            withheld = true;
            continue;
        }
        host.ack(*p);
    }
    EXPECT_EQ(batch.text, read_file(data_path("short.xml")));
    EXPECT_GE(std::count(seen.begin(), seen.end(), "c1"), 2);
    // Nothing after chunk 1 came before chunk 1 was acknowledged.
    const auto first_c1 = std::find(seen.begin(), seen.end(), "c1");
    EXPECT_EQ(*std::next(first_c1), "c1");
    EXPECT_GE(device.events().count(EventKind::ack_timeout), 1u);
}

TEST(GaugeAckHandshake, GivesUpAfterTheRetriesAndTakesNewRequests) {
    GaugeDevice device(gauge(short_gauge(",handshake=yes,ack-timeout=10,retries=2,progress=0")));
    TestHost host(device);
    host.request(KR41_DataReq, kHandshakeItem);
    read_data_response(host);
    host.request(KR41_BatchDataReq);
    // The start, then twice again; then the gauge gives the response up.
    for (int i = 0; i < 3; ++i) {
        const std::optional<Packet> p = host.read();
        ASSERT_TRUE(p);
        EXPECT_EQ(label(*p), "S");
    }
    ASSERT_TRUE(device.events().wait_for(EventKind::response_abandoned, 1, kGenerous));
    // The handshake stays agreed for the session; a new request is served in full.
    host.request(KR41_BatchDataReq);
    EXPECT_EQ(read_batch(host, true).text, read_file(data_path("short.xml")));
}

TEST(GaugeAckHandshake, AgreementLastsOneSession) {
    GaugeDevice device(gauge(short_gauge(",handshake=yes,ack-timeout=600000,progress=0")));
    {
        TestHost host(device);
        host.request(KR41_DataReq, kHandshakeItem);
        read_data_response(host);
    }
    // Opened again: nothing agreed yet, so the whole response comes without acknowledgements.
    TestHost host(device);
    host.request(KR41_BatchDataReq);
    std::vector<Packet> all;
    EXPECT_EQ(read_batch(host, false, &all).text, read_file(data_path("short.xml")));
    EXPECT_EQ(labels(all), (std::vector<std::string>{"S", "c0", "c1", "c2", "E"}));
    EXPECT_EQ(device.events().count(EventKind::opened), 2u);
}

TEST(GaugeAdhesionResponse, HeaderAndIndexedPacketsOfWholeRecords) {
    struct Case {
        const char* file;
        std::size_t unit;
        std::size_t packets;
        std::vector<std::size_t> units;
    };
    for (const Case& c : {
             Case{"px-m.dat", 7, 2, {8, 2}},
             Case{"px-a.dat", 8, 3, {7, 7, 1}},
             Case{"vx.dat", 8, 1, {7}},
             Case{"no-records.dat", 8, 1, {0}},
         }) {
        SCOPED_TRACE(c.file);
        GaugeDevice device(gauge("memory=" + data_path(c.file)));
        TestHost host(device);
        // A handshake agreed or not, the host acknowledges no adhesion packet.
        host.request(KR41_PxData);
        std::vector<Packet> all;
        const std::vector<std::uint8_t> bytes = read_adhesion(host, &all);
        EXPECT_EQ(bytes, device.config().memory.adhesion->host_stream());
        ASSERT_EQ(all.size(), c.packets + 1);
        EXPECT_EQ(all[0].bytes[2], 0);
        EXPECT_EQ(all[0].bytes[4], c.unit);
        EXPECT_EQ(all[0].bytes[5], c.packets);
        for (std::size_t i = 1; i < all.size(); ++i) {
            EXPECT_EQ(all[i].bytes[2], i);
            EXPECT_EQ(all[i].bytes[4], c.units[i - 1]);
            // Nothing but whole records in the payload.
            const std::size_t used = c.units[i - 1] * c.unit;
            EXPECT_TRUE(std::all_of(all[i].bytes.begin() + 5 + static_cast<std::ptrdiff_t>(used),
                                    all[i].bytes.end(), [](std::uint8_t b) { return b == 0; }));
        }
    }
}

TEST(GaugeAdhesionResponse, ReportsMatchGolden) {
    // The exact input reports (64 bytes, no report ID) of the PX-A sample, one hex line each.
    GaugeDevice device(gauge("memory=" + data_path("px-a.dat")));
    TestHost host(device);
    host.request(KR41_PxData);
    std::vector<Packet> all;
    read_adhesion(host, &all);
    std::string dump;
    for (const Packet& p : all) {
        for (std::size_t i = 1; i < kPacketSize; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", p.bytes[i]);
            dump += hex;
            dump += i + 1 < kPacketSize ? " " : "\n";
        }
    }
    EXPECT_EQ(dump, read_file(data_path("px-a.reports.golden")));
    // The host's bytes are the file's bytes.
    GaugeMemory file;
    std::string error;
    ASSERT_TRUE(load_memory_file(data_path("px-a.dat"), file, error)) << error;
    EXPECT_TRUE(file.notes.empty());
}

TEST(GaugeReports, MalformedOutputReportsAreIgnored) {
    GaugeDevice device(gauge(short_gauge()));
    TestHost host(device);
    Packet request = make_packet(KR41_BatchDataReq, 0, {});
    host.write(request, 64);  // one byte short
    host.write(request, 66);  // one byte long
    request.bytes[0] = 5;     // a numbered report, which these gauges do not have
    host.write(request, 65);
    ASSERT_TRUE(device.events().wait_for(EventKind::report_ignored, 3, kGenerous));
    host.request(KR41_BatchDataReq);
    std::vector<Packet> all;
    read_batch(host, false, &all);
    EXPECT_EQ(labels(all), (std::vector<std::string>{"S", "c0", "c1", "c2", "E"}));
    EXPECT_EQ(device.events().count(EventKind::request), 1u);
}

TEST(GaugeReports, OtherReportLengths) {
    // A gauge with 33-byte input reports sends the first 32 bytes of each packet; one with
    // 100-byte output reports takes only reports of that length.
    GaugeDevice device(gauge("pid=2,sn=1,in=33,out=100"));
    TestHost host(device);
    host.request(KR41_PxData);  // 65 bytes: not this gauge's length
    host.write(make_packet(KR41_PxData, 0, {}), 100);
    const std::optional<Packet> header = host.read(33);
    ASSERT_TRUE(header);
    EXPECT_EQ(label(*header), "H");
    EXPECT_EQ(header->bytes[4], 8);
    EXPECT_EQ(device.events().count(EventKind::report_ignored), 1u);
}

TEST(GaugeSharing, EveryChannelReceivesEveryReport) {
    GaugeDevice device(gauge(short_gauge(",progress=0")));
    TestHost first(device);
    TestHost second(device);
    ASSERT_TRUE(device.events().wait_for(EventKind::opened, 1, kGenerous));
    second.request(KR41_BatchDataReq);
    std::vector<Packet> a, b;
    read_batch(first, false, &a);
    read_batch(second, false, &b);
    EXPECT_EQ(labels(a), (std::vector<std::string>{"S", "c0", "c1", "c2", "E"}));
    EXPECT_EQ(a, b);
    // Both channels belong to one session.
    EXPECT_EQ(device.events().count(EventKind::opened), 1u);
}

}  // namespace
}  // namespace ombrix::gaugesim::test
