// The connection protocol's messages and the packet framing.
#include <gtest/gtest.h>

#include "gaugesim/kr41_packet.h"
#include "platform/posix/sim_protocol.h"

namespace ombrix::gaugesim::protocol {
namespace {

TEST(SimProtocolList, FormatIsExactAndParsesBack) {
    // The index is the last field here but comes first on the line. The serial number ends the
    // line and runs up to the line end, so it may be empty or have blanks around it: gauge 3 shows
    // two blanks after 4096, one that separates and one that belongs to the serial number.
    const std::vector<GaugeListing> gauges = {
        {0x2a17, 2, 65, 65, "812", 0},
        {0x2a17, 0x11, 65, 65, "", 1},
        // Gauge 2 is detached: the list skips its index.
        {0xffff, 0, 33, 4096, " 12 blank and trailing ", 3},
    };
    const std::string text = format_list(gauges);
    // The count is the number of lines, 3, and not the highest index plus one. IDs are padded to
    // four hexadecimal digits, the other numbers are plain decimal.
    EXPECT_EQ(text,
              "GAUGES 3\n"
              "0 0x2a17 0x0002 65 65 812\n"
              "1 0x2a17 0x0011 65 65 \n"
              "3 0xffff 0x0000 33 4096  12 blank and trailing \n");
    EXPECT_EQ(parse_list(text), gauges);
    // An empty list parses to an empty vector, which differs from the nullopt of a refused text.
    EXPECT_EQ(parse_list(format_list({})), std::vector<GaugeListing>{});
}

TEST(SimProtocolList, RefusesWhatIsNotAList) {
    // The count has to match the lines that follow, the indexes have to rise strictly, and nothing
    // may be left over after the last line end.
    for (const char* text : {
             "",
             "GAUGES\n",
             "GAUGES 1\n",
             "GAUGES 1\n0 0x2a17 0x0002 65 65 812",  // no line end
             "GAUGES 2\n1 0x2a17 0x0002 65 65 812\n0 0x2a17 0x0002 65 65 812\n",  // out of order
             "GAUGES 2\n1 0x2a17 0x0002 65 65 812\n1 0x2a17 0x0002 65 65 812\n",  // twice
             "GAUGES 1\n256 0x2a17 0x0002 65 65 812\n",  // beyond the gauges there can be
             "GAUGES 1\n0 2a17 0x0002 65 65 812\n",    // vendor ID without 0x
             "GAUGES 1\n0 0x12345 0x0002 65 65 812\n", // vendor ID too wide
             "GAUGES 1\n0 0x2a17 0x0002 -65 65 812\n",
             "GAUGES 1\n0 0x2a17 0x0002 65 65 812\nextra",
             "GAUGES 257\n",
             "OK",
         }) {
        EXPECT_FALSE(parse_list(text)) << text;
    }
}

TEST(SimProtocolOpen, IndexOrNothing) {
    EXPECT_EQ(format_open(12), "OPEN 12");
    // The result is an optional, so index 0 is a value and does not read as a refusal.
    EXPECT_EQ(parse_open("OPEN 0"), 0u);
    EXPECT_EQ(parse_open("OPEN 255"), 255u);
    // Exactly one blank, then digits up to the end, in upper-case spelling. Whether the gauge
    // exists is not decided here; the server answers that with "ERR no gauge".
    for (const char* text : {"OPEN", "OPEN ", "OPEN -1", "OPEN 1x", "OPEN  1", "open 1", "LIST"}) {
        EXPECT_FALSE(parse_open(text)) << text;
    }
}

TEST(ReportFraming, InputWithoutReportIdOutputWithIt) {
    Packet p = make_text_packet(KR41_BatchDataResp, 0x1234, "abc");
    // In: 64 bytes, starting with the type.
    const std::vector<std::uint8_t> in = input_report_message(p, 65);
    // A packet is 65 bytes with the report ID at byte 0. An input report leaves that byte out, so
    // a report length of 65 makes a 64-byte message, 33 makes 32 and 100 makes 99.
    ASSERT_EQ(in.size(), 64u);
    // Type, payload length, then the number with its low byte first: 0x1234 travels as 0x34, 0x12.
    // The payload follows.
    EXPECT_EQ((std::vector<std::uint8_t>(in.begin(), in.begin() + 7)),
              (std::vector<std::uint8_t>{0x04, 3, 0x34, 0x12, 'a', 'b', 'c'}));
    EXPECT_EQ(input_report_message(p, 33).size(), 32u);
    const std::vector<std::uint8_t> longer = input_report_message(p, 100);
    ASSERT_EQ(longer.size(), 99u);
    // Index 98 is the last byte of the longer report; what lies beyond the packet is filled with
    // zeros.
    EXPECT_EQ(longer[98], 0);

    // Out: exactly the report length, report ID 0.
    std::vector<std::uint8_t> out(p.bytes.begin(), p.bytes.end());
    // The same 65 bytes are taken for a report length of 65 and refused for 64: the size has to
    // match exactly, and a report ID other than 0 is refused even when it does.
    EXPECT_EQ(packet_from_output_report(out, 65), p);
    EXPECT_FALSE(packet_from_output_report(out, 64));
    out[0] = 1;
    EXPECT_FALSE(packet_from_output_report(out, 65));
    EXPECT_FALSE(packet_from_output_report({}, 65));
}

TEST(ReportFraming, PayloadTextAndAcknowledgements) {
    Packet p = make_text_packet(KR41_DataResp, 0, "hello");
    EXPECT_EQ(p.payload_text(), "hello");
    // Byte 2 is the payload length, so lowering it to 3 cuts "hello" to "hel".
    p.bytes[2] = 3;
    EXPECT_EQ(p.payload_text(), "hel");
    p.bytes[2] = 200;  // more than a payload holds: the text stops at the payload's end
    std::fill(p.bytes.begin() + 5, p.bytes.end(), 'x');
    // 65 bytes less the 5 before the payload leave 60. Making a packet from 70 characters below is
    // held to the same 60.
    EXPECT_EQ(p.payload_text().size(), 60u);
    EXPECT_EQ(make_text_packet(KR41_DataResp, 0, std::string(70, 'y')).length(), 60);

    const Packet chunk = make_text_packet(KR41_BatchDataResp, 0x0102, "abc");
    // An acknowledgement repeats bytes 1 to 4 of the packet it answers: type, length and number,
    // here 0x0102 as 0x02, 0x01. The other echo names number 0x0101, so it belongs to another
    // chunk, and the right echo in a packet of another type does not count either.
    const std::uint8_t echo[4] = {0x04, 3, 0x02, 0x01};
    EXPECT_TRUE(acknowledges(make_packet(KR41_Ack, 0, echo), chunk));
    const std::uint8_t other[4] = {0x04, 3, 0x01, 0x01};
    EXPECT_FALSE(acknowledges(make_packet(KR41_Ack, 0, other), chunk));
    EXPECT_FALSE(acknowledges(make_packet(KR41_DataReq, 0, echo), chunk));
}

}  // namespace
}  // namespace ombrix::gaugesim::protocol
