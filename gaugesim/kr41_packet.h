// KR41 packets as the gauge sees them, and the HID reports that carry them.
//
// A packet is 65 bytes: the report ID (byte 0), the type (1), the payload length (2), a 16-bit
// little-endian packet number (3..4) and 60 payload bytes (5..64). In adhesion data packets bytes 2
// and 4 carry an index and a unit count instead; those packets are built by the firmware itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::gaugesim {

inline constexpr std::size_t kPacketSize = 65;
inline constexpr std::size_t kPayloadOffset = 5;
inline constexpr std::size_t kPayloadSize = 60;

// Packet type codes, in both directions.
inline constexpr std::uint8_t KR41_PxData = 0x01;
inline constexpr std::uint8_t KR41_BatchDataReq = 0x02;
inline constexpr std::uint8_t KR41_BatchDataRespStart = 0x03;
inline constexpr std::uint8_t KR41_BatchDataResp = 0x04;
inline constexpr std::uint8_t KR41_BatchDataRespEnd = 0x05;
inline constexpr std::uint8_t KR41_Progress = 0x29;
inline constexpr std::uint8_t KR41_DataReq = 0x32;
inline constexpr std::uint8_t KR41_DataRespStart = 0x35;
inline constexpr std::uint8_t KR41_DataResp = 0x36;
inline constexpr std::uint8_t KR41_DataRespEnd = 0x37;
inline constexpr std::uint8_t KR41_Ack = 0x4A;

struct PacketTypeName {
    std::uint8_t code;
    const char* name;
};
// Every packet type of the protocol, by code.
extern const std::array<PacketTypeName, 11> kPacketTypes;
// The name of a type code, or "unknown".
const char* packet_type_name(std::uint8_t type);

struct Packet {
    std::array<std::uint8_t, kPacketSize> bytes{};

    std::uint8_t type() const { return bytes[1]; }
    std::uint8_t length() const { return bytes[2]; }
    std::uint16_t number() const {
        return static_cast<std::uint16_t>(bytes[3] | (bytes[4] << 8));
    }
    std::span<const std::uint8_t, kPayloadSize> payload() const {
        return std::span<const std::uint8_t, kPayloadSize>(bytes.data() + kPayloadOffset,
                                                           kPayloadSize);
    }
    // The payload as text: up to its first NUL byte, at most `length` bytes and never past the
    // payload.
    std::string_view payload_text() const;

    friend bool operator==(const Packet&, const Packet&) = default;
};

// A packet of `type` with `length` (at most 60) bytes of `payload` and the given number; the rest
// is zero.
Packet make_packet(std::uint8_t type, std::uint16_t number, std::span<const std::uint8_t> payload);
Packet make_text_packet(std::uint8_t type, std::uint16_t number, std::string_view text);

// Whether `ack` acknowledges `sent`: a KR41_Ack whose payload repeats bytes 1..4 of `sent`.
bool acknowledges(const Packet& ack, const Packet& sent);

// The message that carries `packet` as an input report of `report_length` bytes: the report
// without its report ID byte, cut or padded with zeros to report_length - 1 bytes.
std::vector<std::uint8_t> input_report_message(const Packet& packet, std::size_t report_length);

// The packet in an output report message; no value unless the message is exactly
// `report_length` bytes long and begins with report ID 0. A report longer than a packet is cut.
std::optional<Packet> packet_from_output_report(std::span<const std::uint8_t> message,
                                                std::size_t report_length);

// "type 0x04 (KR41_BatchDataResp) number 3 length 60", for logs.
std::string describe(const Packet& packet);

}  // namespace ombrix::gaugesim
