/*
 * Turns a tester's flat array of record bytes into numbered packets, and into the byte stream a
 * host should hold after joining them. Every memory comes from make(), which refuses partial
 * records and counts that overflow the one-byte index, so the packet builders rely on both without
 * checking again. Sizes and counts all derive from the record size of the chosen model.
 */
#include "gaugesim/adhesion_memory.h"

#include <algorithm>

namespace ombrix::gaugesim {

const std::array<AdhesionModel, 3> kAdhesionModels = {{
    {1, "PX-M", 7},
    {2, "PX-A", 8},
    {3, "VX", 8},
}};

const AdhesionModel* adhesion_model_for_product(std::uint16_t product_id) {
    for (const auto& m : kAdhesionModels) {
        if (m.product_id == product_id) return &m;
    }
    return nullptr;
}

const AdhesionModel* adhesion_model_for_label(std::string_view label) {
    for (const auto& m : kAdhesionModels) {
        if (label == m.label) return &m;
    }
    return nullptr;
}

std::optional<AdhesionMemory> AdhesionMemory::make(const AdhesionModel& model,
                                                   std::vector<std::uint8_t> records,
                                                   std::uint8_t header_byte3,
                                                   std::uint8_t header_byte6, std::string& error) {
    if (records.size() % model.record_size != 0) {
        error = std::to_string(records.size()) + " record bytes are not a whole number of " +
                model.label + " records of " + std::to_string(model.record_size) + " bytes";
        return std::nullopt;
    }
    // The memory keeps a pointer to the model, so the model must outlive it; entries of
    // kAdhesionModels do.
    AdhesionMemory memory(model, std::move(records), header_byte3, header_byte6);
    if (memory.data_packet_count() > kMaxDataPackets) {
        error = std::to_string(memory.record_count()) + " records need more than " +
                std::to_string(kMaxDataPackets) + " data packets";
        return std::nullopt;
    }
    return memory;
}

std::size_t AdhesionMemory::data_packet_count() const {
    const std::size_t per = records_per_packet();
    // Division rounded up: 17 records of 7 bytes, 8 to a packet, give (17 + 7) / 8 = 3 packets.
    return std::max<std::size_t>(1, (record_count() + per - 1) / per);
}

Packet AdhesionMemory::header_packet() const {
    Packet p;
    p.bytes[1] = KR41_PxData;
    p.bytes[2] = 0;
    p.bytes[3] = header_byte3_;
    p.bytes[4] = static_cast<std::uint8_t>(model_->record_size);
    p.bytes[5] = static_cast<std::uint8_t>(data_packet_count());
    p.bytes[6] = header_byte6_;
    return p;
}

Packet AdhesionMemory::data_packet(std::size_t index) const {
    Packet p;
    p.bytes[1] = KR41_PxData;
    p.bytes[2] = static_cast<std::uint8_t>(index);
    // Indexes start at 1; 0 would wrap this unsigned subtraction.
    const std::size_t first = (index - 1) * records_per_packet();
    // The last packet takes what is left: with 17 records at 8 a packet, packet 3 starts at record
    // 16 and carries 1. The comparison comes first so that the subtraction cannot wrap; an empty
    // tester's packet 1 gets 0 units.
    const std::size_t units =
        first < record_count() ? std::min(records_per_packet(), record_count() - first) : 0;
    p.bytes[4] = static_cast<std::uint8_t>(units);
    const auto begin = records_.begin() + static_cast<std::ptrdiff_t>(first * model_->record_size);
    std::copy_n(begin, units * model_->record_size, p.bytes.begin() + kPayloadOffset);
    return p;
}

std::vector<std::uint8_t> AdhesionMemory::host_stream() const {
    const Packet header = header_packet();
    std::vector<std::uint8_t> stream(kHeaderSize + records_.size());
    // Byte 0 of the packet is left out of the stream.
    std::copy_n(header.bytes.begin() + 1, kHeaderSize, stream.begin());
    std::copy(records_.begin(), records_.end(), stream.begin() + kHeaderSize);
    return stream;
}

}  // namespace ombrix::gaugesim
