/*
 * Maps product IDs to gauge kinds through one table, and turns the wanted units into the values
 * the library and folderize take. An ID outside the table has no kind but still gets a name for
 * messages.
 */
#include "cli/gauge_kinds.h"

#include <array>

#include "folderize/header_file.h"

namespace ombrix::cli {

namespace {

constexpr std::array<GaugeKind, 5> kGaugeKinds{{
    {1, "PX-M", GaugeFamily::Adhesion},
    {2, "PX-A", GaugeFamily::Adhesion},
    {3, "VX", GaugeFamily::Adhesion},
    {17, "thickness", GaugeFamily::Thickness},
    {21, "climate", GaugeFamily::Climate},
}};

}  // namespace

std::optional<GaugeKind> FindGaugeKind(int32_t product_id) {
    for (const GaugeKind& kind : kGaugeKinds) {
        if (kind.product_id == product_id) return kind;
    }
    return std::nullopt;
}

std::string GaugeKindName(int32_t product_id) {
    if (const auto kind = FindGaugeKind(product_id)) return std::string(kind->name);
    return "unknown product " + std::to_string(product_id);
}

// 0 keeps the gauge's own units, mils or degrees Celsius, so 1 means Metric for thickness but
// Imperial for climate. Adhesion gets 0 either way.
int32_t LibraryUnitChoice(GaugeFamily family, UnitSystem units) {
    switch (family) {
        case GaugeFamily::Thickness: return units == UnitSystem::Metric ? 1 : 0;
        case GaugeFamily::Climate: return units == UnitSystem::Imperial ? 1 : 0;
        case GaugeFamily::Adhesion: break;
    }
    return 0;
}

// For thickness and climate the word goes with LibraryUnitChoice: 1 pairs with kMetric and 0 with
// kImperial.
std::string_view FolderizeUnitsWord(GaugeFamily family, UnitSystem units) {
    if (family == GaugeFamily::Climate) {
        return units == UnitSystem::Metric ? folderize::kImperial : folderize::kMetric;
    }
    return units == UnitSystem::Metric ? folderize::kMetric : folderize::kImperial;
}

}  // namespace ombrix::cli
