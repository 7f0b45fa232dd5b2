// What an adhesion tester holds and the packets it sends it in.
//
// A tester answers KR41_PxData with one header packet and indexed data packets. The host assembles
// bytes 1..6 of the header packet (type, 0, byte 3, unit size, last index, byte 6) followed by the
// payloads of the data packets; a unit is one test record, and each data packet carries as many
// whole records as fit in its 60 payload bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gaugesim/kr41_packet.h"

namespace ombrix::gaugesim {

struct AdhesionModel {
    std::uint16_t product_id;
    const char* label;  // the model label of the adhesion data file
    std::size_t record_size;
};

// The three tester models, by product ID. The simulator keeps this table of its own rather than
// the library's gauge catalogue (base/gauge_catalogue.h) on purpose: a simulated tester built
// from a second, independent table catches a wrong label or record size in the library's.
extern const std::array<AdhesionModel, 3> kAdhesionModels;
const AdhesionModel* adhesion_model_for_product(std::uint16_t product_id);
const AdhesionModel* adhesion_model_for_label(std::string_view label);

class AdhesionMemory {
public:
    static constexpr std::size_t kHeaderSize = 6;
    // The header packet gives the last index in one byte.
    static constexpr std::size_t kMaxDataPackets = 255;

    // A memory of whole records; no value (and `error` says why) when `records` is not a whole
    // number of the model's records or needs more than kMaxDataPackets data packets. Header bytes 3
    // and 6 carry nothing the host interprets; the tester sends them as given.
    static std::optional<AdhesionMemory> make(const AdhesionModel& model,
                                              std::vector<std::uint8_t> records,
                                              std::uint8_t header_byte3, std::uint8_t header_byte6,
                                              std::string& error);

    const AdhesionModel& model() const { return *model_; }
    std::size_t record_count() const { return records_.size() / model_->record_size; }
    std::size_t records_per_packet() const { return kPayloadSize / model_->record_size; }
    // At least one: a tester with no records still sends one data packet, with no units, so that
    // the host sees its last index and ends the response.
    std::size_t data_packet_count() const;

    Packet header_packet() const;
    // Data packet `index`, 1 to data_packet_count().
    Packet data_packet(std::size_t index) const;

    // The bytes the host assembles from the response: the first 6 are the header's bytes 1..6.
    std::vector<std::uint8_t> host_stream() const;

private:
    AdhesionMemory(const AdhesionModel& model, std::vector<std::uint8_t> records,
                   std::uint8_t header_byte3, std::uint8_t header_byte6)
        : model_(&model),
          records_(std::move(records)),
          header_byte3_(header_byte3),
          header_byte6_(header_byte6) {}

    const AdhesionModel* model_;
    std::vector<std::uint8_t> records_;
    std::uint8_t header_byte3_;
    std::uint8_t header_byte6_;
};

}  // namespace ombrix::gaugesim
