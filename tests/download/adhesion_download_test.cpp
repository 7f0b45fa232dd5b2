/*
 * Runs the adhesion download against a simulated gauge and checks what it leaves behind: return
 * value, data file, notices, host messages and the closed handle. Each download test scripts the
 * gauge's answer first and only then calls the exported function, which returns when the download
 * is over. Notices arrive through a process-wide hook that the fixture installs before and removes
 * after each test. The last test needs no gauge and checks the file text and model labels
 * directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "download_host.h"
#include "lib/download/adhesion_data_file.h"
#include "platform/notice.h"

namespace {

using namespace ombrix::testing;
using ombrix::DATPacket;

// Notices the user would have seen.
std::mutex g_noticesMutex;
// At namespace scope because RecordNotice is a plain function with no fixture to reach;
// g_noticesMutex guards it.
std::vector<std::string> g_notices;
void RecordNotice(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_noticesMutex);
    g_notices.push_back(text);
}

// Index 0 in byte 2 marks the header. Bytes 1 to 6 become the data file's first six hex lines:
// PxHeader(0x10, 1, 3, 0x20) gives 0x1, 0x0, 0x10, 0x1, 0x3, 0x20.
DATPacket PxHeader(uint8_t byte3, uint8_t unit_size, uint8_t last_index, uint8_t byte6) {
    DATPacket p;
    p[1] = ombrix::KR41_PxData;
    p[2] = 0;
    p[3] = byte3;
    p[4] = unit_size;
    p[5] = last_index;
    p[6] = byte6;
    return p;
}

// The download takes units times the header's unit size in bytes, so 2 units of size 1 give two.
// The bytes passed here must fit the packet's 60-byte payload.
DATPacket PxData(uint8_t index, uint8_t units, const std::vector<uint8_t>& bytes) {
    DATPacket p;
    p[1] = ombrix::KR41_PxData;
    p[2] = index;
    p[4] = units;
    std::copy(bytes.begin(), bytes.end(), p.data() + ombrix::kPayloadOffset);
    return p;
}

class AdhesionDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ombrix::platform::set_notice_hook(&RecordNotice);
        // The list outlives each fixture, so without this one test's notices would show up in the
        // next.
        std::lock_guard<std::mutex> lock(g_noticesMutex);
        g_notices.clear();
    }
    void TearDown() override { ombrix::platform::set_notice_hook(nullptr); }
    std::vector<std::string> Notices() {
        std::lock_guard<std::mutex> lock(g_noticesMutex);
        return g_notices;
    }
};

// The tester's answers as the data files show them, byte for byte.
TEST_F(AdhesionDownload, DataFilesMatchTheirGoldens) {
    std::vector<uint8_t> two_tests;
    // The largest value is 23 * 11 = 253, so none wraps in a byte.
    for (int i = 0; i < 24; ++i) two_tests.push_back(static_cast<uint8_t>(i * 11));
    two_tests[5] = 0xFF;
    struct Case {
        const char* golden;
        int32_t product, serial;
        std::vector<DATPacket> answer;
    };
    const Case cases[] = {
        // Header bytes 1, 0, 7, 0, 5, 0: no unit size, so the data packets carry nothing.
        {"px-a_812_header_only.dat", 2, 812,
         {PxHeader(7, 0, 5, 0), PxData(1, 3, {1, 2, 3}), PxData(2, 1, {4}), PxData(3, 0, {}),
          PxData(4, 9, {9}), PxData(5, 2, {5, 5})}},
        // Unit size 12: two data packets of one unit each.
        {"px-m_1047_two_units.dat", 1, 1047,
         {PxHeader(2, 12, 2, 0x30), PxData(1, 1, {two_tests.begin(), two_tests.begin() + 12}),
          PxData(2, 1, {two_tests.begin() + 12, two_tests.end()})}},
        // A data packet that claims more than a packet holds gives its 60 bytes.
        {"vx_-3_oversized_packet.dat", 3, -3,
         {PxHeader(0, 61, 1, 0), PxData(1, 2, std::vector<uint8_t>(60, 0xA5))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        TempFolder dir;
        const auto file = dir / "download.px.dat";
        Host host;
        // Each case needs its own gauge, since the download closes the handle it is given.
        TestGauge gauge(GaugeIdentity(static_cast<uint16_t>(c.product), u"812"));
        gauge.Answer(ombrix::KR41_PxData, c.answer);
        EXPECT_EQ(fnTarnelPXDownload(AsHandle(gauge.Handle()), Narrow(file).c_str(), 0, c.product, c.serial,
                                     nullptr, host.target(), kMessages),
                  0);
        // ReadFile opens in binary mode, so the \r\n line ends are compared too.
        EXPECT_EQ(ReadFile(file), ReadFile(std::filesystem::path(OMBRIX_TEST_DATA) / "download" / c.golden));
        EXPECT_TRUE(Notices().empty());
        EXPECT_EQ(host.Count(kEndMessage), 1);
        EXPECT_TRUE(gauge.HandleClosed());
        std::vector<uint8_t> request(65, 0);
        request[1] = ombrix::KR41_PxData;
        EXPECT_EQ(gauge.Received(), std::vector<std::vector<uint8_t>>{request}) << "one request, nothing else";
    }
}

// Product 4 has no model label. The download still returns 0, sends the end message and closes the
// handle, but writes no file and shows no notice.
TEST_F(AdhesionDownload, NoFileForOtherProducts) {
    TempFolder dir;
    const auto file = dir / "download.px.dat";
    Host host;
    TestGauge gauge(GaugeIdentity(4));
    gauge.Answer(ombrix::KR41_PxData, {PxHeader(0, 1, 1, 0), PxData(1, 1, {7})});
    EXPECT_EQ(fnTarnelPXDownload(AsHandle(gauge.Handle()), Narrow(file).c_str(), 0, 4, 812, nullptr,
                                 host.target(), kMessages),
              0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(host.Count(kEndMessage), 1);
    EXPECT_TRUE(gauge.HandleClosed());
}

// Five attempts a second apart, each shown to the user; the answer is still 0.
TEST_F(AdhesionDownload, UnwritableDataFile) {
    TempFolder dir;
    // The parent folder does not exist, so every attempt to open the file fails.
    const auto file = dir / "no such folder" / "download.px.dat";
    TestGauge gauge(GaugeIdentity(2));
    gauge.Answer(ombrix::KR41_PxData, {PxHeader(0, 1, 1, 0), PxData(1, 1, {7})});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fnTarnelPXDownload(AsHandle(gauge.Handle()), Narrow(file).c_str(), 0, 2, 812, nullptr, nullptr,
                                 nullptr),
              0);
    // Five attempts have only four gaps between them, so five seconds also requires a wait after
    // the last failure.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Notices(), std::vector<std::string>(5, "error opening file"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// What the tester sends is taken by index: repeats and a second header add nothing, data that
// comes out of order is put back in order, and a packet that never came fails the download (-206)
// with no data file, rather than a file whose records are shifted.
TEST_F(AdhesionDownload, PacketsAreTakenByIndex) {
    const DATPacket header = PxHeader(0x10, 1, 3, 0x20);
    const DATPacket d1 = PxData(1, 2, {0xA1, 0xA2}), d2 = PxData(2, 1, {0xB1}), d3 = PxData(3, 1, {0xC1});
    const std::string whole = "812\r\nPX-A\r\n0x1\r\n0x0\r\n0x10\r\n0x1\r\n0x3\r\n0x20\r\n"
                              "0xa1\r\n0xa2\r\n0xb1\r\n0xc1\r\n";
    struct Case {
        const char* name;
        std::vector<DATPacket> answer;
        int32_t result;
        std::string file;  // empty: no file
    };
    const Case cases[] = {
        {"in order", {header, d1, d2, d3}, 0, whole},
        {"a repeated header and data packet", {header, d1, header, d1, d2, d2, d3}, 0, whole},
        {"a second header that says otherwise", {header, d1, PxHeader(9, 9, 9, 9), d2, d3}, 0, whole},
        {"out of order before the last", {header, d2, d1, d3}, 0, whole},
        {"a lost data packet", {header, d1, d3}, OMBRIX_E_PACKETS_LOST, ""},
        {"lost data packets, the others repeated", {header, d2, d2, d3}, OMBRIX_E_PACKETS_LOST, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const auto file = dir / "download.px.dat";
        // The temporary stream closes at the end of this statement, so the old file is on disk
        // before the download starts. A lost-packet case must therefore remove it, not merely
        // write nothing.
        std::ofstream(file) << "an earlier run's file";
        Host host;
        TestGauge gauge(GaugeIdentity(2, u"812"));
        gauge.Answer(ombrix::KR41_PxData, c.answer);
        // Runs on another thread so that a download that hangs is reported after kBound. The
        // captured references stay valid because get() below returns before these locals go out of
        // scope.
        std::future<int32_t> result = std::async(std::launch::async, [&] {
            return fnTarnelPXDownload(AsHandle(gauge.Handle()), Narrow(file).c_str(), 0, 2, 812,
                                      Narrow(file).c_str(), host.target(), kMessages);
        });
        const bool ended = result.wait_for(kBound) == std::future_status::ready;
        EXPECT_TRUE(ended) << "waits for a cancel";
        // Without the cancel, get() would block for as long as the hung download does.
        if (!ended) fnTarnelCancelIO();
        EXPECT_EQ(result.get(), c.result);
        if (c.file.empty()) {
            EXPECT_FALSE(std::filesystem::exists(file));
        } else {
            EXPECT_EQ(ReadFile(file), c.file);
        }
        EXPECT_TRUE(Notices().empty());
        // A download that lost packets sends no end message, so the host learns of it from the
        // result alone.
        EXPECT_EQ(host.Count(kEndMessage), c.result == 0 ? 1 : 0);
        EXPECT_TRUE(gauge.HandleClosed());
    }
}

// Every line ends in \r\n, the last included. Hex is lower case and unpadded, so 1 gives 0x1, and
// with no bytes only the serial and label lines remain.
TEST(AdhesionDataFile, LinesAndLabels) {
    struct Case {
        int32_t serial;
        const char* label;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    const Case cases[] = {
        {812, "PX-A", {1, 0, 7, 0, 5, 0}, "812\r\nPX-A\r\n0x1\r\n0x0\r\n0x7\r\n0x0\r\n0x5\r\n0x0\r\n"},
        {-5, "VX", {0xFF, 0x10, 0xAB}, "-5\r\nVX\r\n0xff\r\n0x10\r\n0xab\r\n"},
        {0, "PX-M", {}, "0\r\nPX-M\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ombrix::FormatAdhesionDataFile(c.serial, c.label, c.bytes), c.text);
    }
    EXPECT_STREQ(ombrix::AdhesionModelLabel(1), "PX-M");
    EXPECT_STREQ(ombrix::AdhesionModelLabel(2), "PX-A");
    EXPECT_STREQ(ombrix::AdhesionModelLabel(3), "VX");
    // Just outside the labelled range of 1 to 3, the answer is null and not an empty string.
    EXPECT_EQ(ombrix::AdhesionModelLabel(0), nullptr);
    EXPECT_EQ(ombrix::AdhesionModelLabel(4), nullptr);
}

}  // namespace
