/*
 * Sends packets through TphidSendSinglePacket and compares, byte for byte, the 65-byte report that
 * a test gauge receives. The fixture's WriteInfo takes the device handle in and holds the report
 * buffer and the written count afterwards, so m_hUSBDevice is set before a send. Without a usable
 * device the report is built but not written.
 */
#include "lib/transport/output_reports.h"

#include <gtest/gtest.h>

#include "test_gauge.h"

namespace {

using ombrix::testing::TestGauge;

// Pads the leading bytes with zeros to a full report, so that the comparison also catches stray
// bytes after the payload.
std::vector<uint8_t> Report(std::initializer_list<uint8_t> head) {
    std::vector<uint8_t> r(65, 0);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

class OutputReports : public ::testing::Test {
protected:
    ombrix::WriteInfo writeInfo;
};

TEST_F(OutputReports, ReportBytes) {
    std::vector<uint8_t> sixty_one(61);
    for (size_t i = 0; i < sixty_one.size(); ++i) sixty_one[i] = static_cast<uint8_t>(0xA0 + i);
    // Lengths 61 and 255 both become 60: five leading bytes and 60 of payload fill the 65 exactly.
    std::vector<uint8_t> clamped = Report({0x00, 0x36, 60, 0x00, 0x00});
    std::copy(sixty_one.begin(), sixty_one.begin() + 60, clamped.begin() + 5);
    const uint8_t ack_of[4] = {0x04, 0x3C, 0x07, 0x01};  // bytes 1..4 of a received chunk 0x0107

    struct Case {
        const char* name;
        uint8_t type;
        uint8_t length;
        const uint8_t* data;
        std::vector<uint8_t> wire;
    };
    const Case cases[] = {
        {"request without payload", 0x02, 0, nullptr, Report({0x00, 0x02})},
        {"length 61 is clamped to 60", 0x36, 61, sixty_one.data(), clamped},
        {"length 255 is clamped to 60", 0x36, 255, sixty_one.data(), clamped},
        {"null data with a length gives zeros", 0x32, 5, nullptr, Report({0x00, 0x32, 0x05})},
        {"acknowledgement layout", 0x4A, 4, ack_of,
         Report({0x00, 0x4A, 0x04, 0x00, 0x00, 0x04, 0x3C, 0x07, 0x01})},
    };
    TestGauge gauge;
    writeInfo.m_hUSBDevice = gauge.Handle();
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeInfo.m_OutputReport.fill(0xEE);  // every send overwrites the whole report
        EXPECT_EQ(ombrix::TphidSendSinglePacket(writeInfo, c.type, c.length, c.data), 0);
        // The cases share one gauge, so the count to wait for grows by one with each send.
        ASSERT_TRUE(gauge.WaitForReports(++sent));
        EXPECT_EQ(gauge.Received().back(), c.wire);
        EXPECT_EQ(writeInfo.m_dwBytesWritten, 65u);
    }
}

TEST_F(OutputReports, NoDeviceWritesNothing) {
    writeInfo.m_hUSBDevice = ombrix::platform::invalid_device_handle();
    // The send answers -1 for this handle, where WriteFunc answers 0.
    EXPECT_EQ(ombrix::TphidSendSinglePacket(writeInfo, 0x02, 0, nullptr), -1);
    EXPECT_EQ(writeInfo.m_OutputReport[1], 0x02) << "the report is still built";
    EXPECT_EQ(ombrix::WriteFunc(&writeInfo), 0);
    writeInfo.m_hUSBDevice = nullptr;  // a null or closed handle has no capabilities
    EXPECT_EQ(ombrix::WriteFunc(&writeInfo), 0);
}

}  // namespace
