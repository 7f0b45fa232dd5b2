// The gauges the system knows, by USB product ID: the kind of gauge each is and, for the adhesion
// testers, the model label of their data files and the size of one stored test record.
//
// The library names the model in the adhesion data file it writes, folderize decodes the records
// by it, and a listing of attached gauges names each by its kind. All of them read this one table.
// (gaugesim keeps a table of its own on purpose: a simulated tester built from a second table
// catches a wrong entry here.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ombrix {

enum class GaugeFamily { Thickness, Climate, Adhesion };

struct GaugeModel {
    int32_t product_id;
    GaugeFamily family;
    // How people call the gauge: "thickness", "climate", or the tester's model.
    std::string_view kind;
    // Adhesion testers: the model label, line 2 of their data file. Empty for the others.
    std::string_view label;
    // Adhesion testers: bytes per test record after the 6 header bytes. 0 for the others.
    int record_size;
    // VX: values are shown as the tester sends them, not scaled by a dolly.
    bool reads_raw_values;
};

inline constexpr int32_t kProductIdThickness = 17;
inline constexpr int32_t kProductIdClimate = 21;

inline constexpr std::array<GaugeModel, 5> kGaugeCatalogue{{
    {1, GaugeFamily::Adhesion, "PX-M", "PX-M", 7, false},
    {2, GaugeFamily::Adhesion, "PX-A", "PX-A", 8, false},
    {3, GaugeFamily::Adhesion, "VX", "VX", 8, true},
    {kProductIdThickness, GaugeFamily::Thickness, "thickness", "", 0, false},
    {kProductIdClimate, GaugeFamily::Climate, "climate", "", 0, false},
}};

// The gauge with this product ID; null for one the system does not know.
constexpr const GaugeModel* FindGaugeModel(int32_t product_id) {
    for (const GaugeModel& model : kGaugeCatalogue) {
        if (model.product_id == product_id) return &model;
    }
    return nullptr;
}

// The adhesion tester whose data files carry `label` (exact, case-sensitive); null for any other.
constexpr const GaugeModel* FindAdhesionModel(std::string_view label) {
    for (const GaugeModel& model : kGaugeCatalogue) {
        if (model.family == GaugeFamily::Adhesion && model.label == label) return &model;
    }
    return nullptr;
}

// What one download of a tester can hold: after its header packet, which carries the 6 header
// bytes, a tester sends at most 255 data packets (their index is one byte, 0 being the header's),
// each with at most 60 bytes of test records. The library never assembles more.
inline constexpr int kAdhesionDataPackets = 255;
inline constexpr int kAdhesionPacketDataBytes = 60;

// The most tests a tester of this model can send: 2185 for 7-byte records, 1912 for 8-byte ones.
// A data file holding more was not written from a tester's download.
constexpr size_t MaxAdhesionTests(const GaugeModel& model) {
    return model.record_size <= 0
               ? 0
               : static_cast<size_t>(kAdhesionDataPackets * kAdhesionPacketDataBytes /
                                     model.record_size);
}

constexpr bool IsAdhesionTester(int32_t product_id) {
    const GaugeModel* model = FindGaugeModel(product_id);
    return model != nullptr && model->family == GaugeFamily::Adhesion;
}

}  // namespace ombrix
