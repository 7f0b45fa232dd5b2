/*
 * Builds and compares packets and converts them to and from the byte messages that carry reports.
 * A packet starts with byte 0, then come the type, the payload length, a 16-bit number with its
 * low byte first, and the payload. Byte 0 is left out of messages to the host but must be there,
 * as zero, in those from it.
 */
#include "gaugesim/kr41_packet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ombrix::gaugesim {

const std::array<PacketTypeName, 11> kPacketTypes = {{
    {KR41_PxData, "KR41_PxData"},
    {KR41_BatchDataReq, "KR41_BatchDataReq"},
    {KR41_BatchDataRespStart, "KR41_BatchDataRespStart"},
    {KR41_BatchDataResp, "KR41_BatchDataResp"},
    {KR41_BatchDataRespEnd, "KR41_BatchDataRespEnd"},
    {KR41_Progress, "KR41_Progress"},
    {KR41_DataReq, "KR41_DataReq"},
    {KR41_DataRespStart, "KR41_DataRespStart"},
    {KR41_DataResp, "KR41_DataResp"},
    {KR41_DataRespEnd, "KR41_DataRespEnd"},
    {KR41_Ack, "KR41_Ack"},
}};

const char* packet_type_name(std::uint8_t type) {
    for (const auto& t : kPacketTypes) {
        if (t.code == type) return t.name;
    }
    return "unknown";
}

std::string_view Packet::payload_text() const {
    const auto* text = reinterpret_cast<const char*>(bytes.data() + kPayloadOffset);
    // The length byte may claim more than the payload area holds, so it is capped before the
    // search for a NUL. The view points into this packet and must not outlive it.
    const std::size_t limit = std::min<std::size_t>(length(), kPayloadSize);
    return std::string_view(text, strnlen(text, limit));
}

Packet make_packet(std::uint8_t type, std::uint16_t number, std::span<const std::uint8_t> payload) {
    Packet p;
    // A longer payload is cut without notice, so callers have to split their data first.
    const std::size_t n = std::min(payload.size(), kPayloadSize);
    p.bytes[1] = type;
    p.bytes[2] = static_cast<std::uint8_t>(n);
    // Number 300 is 0x012c, stored as 0x2c and then 0x01.
    p.bytes[3] = static_cast<std::uint8_t>(number & 0xff);
    p.bytes[4] = static_cast<std::uint8_t>(number >> 8);
    std::copy_n(payload.begin(), n, p.bytes.begin() + kPayloadOffset);
    return p;
}

Packet make_text_packet(std::uint8_t type, std::uint16_t number, std::string_view text) {
    return make_packet(type, number,
                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// An acknowledgement repeats bytes 1 to 4 of the packet it answers, the type, length and number,
// at the start of its payload. Its own number is not compared.
bool acknowledges(const Packet& ack, const Packet& sent) {
    return ack.type() == KR41_Ack &&
           std::equal(sent.bytes.begin() + 1, sent.bytes.begin() + 5,
                      ack.bytes.begin() + kPayloadOffset);
}

std::vector<std::uint8_t> input_report_message(const Packet& packet, std::size_t report_length) {
    // The report length counts byte 0, so 65 gives a message of 64 bytes; whatever the packet does
    // not fill stays zero.
    std::vector<std::uint8_t> message(report_length > 0 ? report_length - 1 : 0, 0);
    const std::size_t n = std::min(message.size(), kPacketSize - 1);
    std::copy_n(packet.bytes.begin() + 1, n, message.begin());
    return message;
}

std::optional<Packet> packet_from_output_report(std::span<const std::uint8_t> message,
                                                std::size_t report_length) {
    // Only a message of exactly the report length is taken, and the test for emptiness must come
    // before the first byte is read.
    if (message.size() != report_length || message.empty() || message[0] != 0) {
        return std::nullopt;
    }
    Packet p;
    std::copy_n(message.begin(), std::min(message.size(), kPacketSize), p.bytes.begin());
    return p;
}

std::string describe(const Packet& packet) {
    char text[128];
    std::snprintf(text, sizeof text, "type 0x%02x (%s) number %u length %u", packet.type(),
                  packet_type_name(packet.type()), static_cast<unsigned>(packet.number()),
                  static_cast<unsigned>(packet.length()));
    return text;
}

}  // namespace ombrix::gaugesim
