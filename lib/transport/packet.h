// The KR41 packet: one 65-byte HID report, and the packet type codes of both directions.
//
//   byte 0     ReportId      HID report ID (0 in every report we send)
//   byte 1     Type          packet type code
//   byte 2     Length        payload bytes that count (at most 60); the index in gauge PxData
//   bytes 3-4  PacketNumber  little-endian; numbers the chunks of a batch response
//   bytes 5-64 Payload
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ombrix {

inline constexpr size_t kPacketSize = 65;
inline constexpr size_t kPayloadOffset = 5;
inline constexpr size_t kPayloadSize = 60;

// Packet type codes; KR41_ names as the gauge firmware has them.
enum : uint8_t {
    KR41_PxData = 0x01,
    KR41_BatchDataReq = 0x02,
    KR41_BatchDataRespStart = 0x03,
    KR41_BatchDataResp = 0x04,
    KR41_BatchDataRespEnd = 0x05,
    KR41_Progress = 0x29,
    KR41_DataReq = 0x32,
    KR41_DataRespStart = 0x35,
    KR41_DataResp = 0x36,
    KR41_DataRespEnd = 0x37,
    KR41_Ack = 0x4A,
};

// Received packets of types below this can be routed; the rest are dropped.
inline constexpr unsigned kRoutableTypes = 75;

// A packet in memory: a fixed 65-byte value, copied byte for byte.
class DATPacket {
public:
    DATPacket() : bytes_{} {}
    explicit DATPacket(const std::array<uint8_t, kPacketSize>& bytes) : bytes_(bytes) {}

    static constexpr size_t size() { return kPacketSize; }
    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t& operator[](size_t i) { return bytes_[i]; }
    uint8_t operator[](size_t i) const { return bytes_[i]; }
    const std::array<uint8_t, kPacketSize>& bytes() const { return bytes_; }

    uint8_t ReportId() const { return bytes_[0]; }
    uint8_t Type() const { return bytes_[1]; }
    uint8_t Length() const { return bytes_[2]; }
    uint16_t PacketNumber() const {
        return static_cast<uint16_t>(bytes_[3] | (static_cast<unsigned>(bytes_[4]) << 8));
    }
    const uint8_t* Payload() const { return bytes_.data() + kPayloadOffset; }

    // The payload as text: up to its first NUL, at most Length bytes, and never beyond the 60
    // payload bytes whatever Length claims.
    std::string_view PayloadText() const;

    friend bool operator==(const DATPacket&, const DATPacket&) = default;

private:
    std::array<uint8_t, kPacketSize> bytes_;
};

}  // namespace ombrix
