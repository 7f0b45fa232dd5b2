/*
 * Looks products up in the shared catalogue and maps a family and unit system to the two unit
 * settings of a download. The library's number and folderize's word must agree: for thickness and
 * climate, 1 goes with kMetric and 0 with kImperial.
 */
#include "inspection/gauges/gauge_kinds.h"

#include "base/gauge_catalogue.h"
#include "folderize/header_file.h"

namespace ombrix::inspection {

std::optional<GaugeKind> FindGaugeKind(int32_t product_id) {
    const GaugeModel* model = FindGaugeModel(product_id);
    if (!model) return std::nullopt;
    return GaugeKind{model->product_id, model->kind, model->family};
}

std::string GaugeKindName(int32_t product_id) {
    if (const auto kind = FindGaugeKind(product_id)) return std::string(kind->name);
    return "unknown product " + std::to_string(product_id);
}

// Metric gives 1 for thickness but 0 for climate; adhesion gives 0 for either system.
int32_t LibraryUnitChoice(GaugeFamily family, UnitSystem units) {
    switch (family) {
        case GaugeFamily::Thickness: return units == UnitSystem::Metric ? 1 : 0;
        case GaugeFamily::Climate: return units == UnitSystem::Imperial ? 1 : 0;
        case GaugeFamily::Adhesion: break;
    }
    return 0;
}

std::string_view FolderizeUnitsWord(GaugeFamily family, UnitSystem units) {
    if (family == GaugeFamily::Climate) {
        return units == UnitSystem::Metric ? folderize::kImperial : folderize::kMetric;
    }
    return units == UnitSystem::Metric ? folderize::kMetric : folderize::kImperial;
}

}  // namespace ombrix::inspection
