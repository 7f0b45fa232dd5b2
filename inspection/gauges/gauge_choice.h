// Which attached gauge a download is for: the one with a serial number, the one at a place, or
// the only one there is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspection/common/error.h"
#include "inspection/gauges/gauge_listing.h"

namespace ombrix::inspection {

struct GaugeSelector {
    std::optional<std::string> serial;  // as people give it: the number, or the serial text
    std::optional<std::string> path;    // where it is attached, as the listing says
};

// Why no single gauge was chosen, when the remedy is to name one: each face says how.
enum class ChoiceHint {
    None,
    NameASerial,  // several gauges are attached and none was named
    NameAPath,    // several gauges have the serial number that was named
};

struct GaugeChoice {
    Result<AttachedGauge> gauge = Error();
    ChoiceHint hint = ChoiceHint::None;
    // NameASerial, NameAPath: the gauges to choose from, as a table (gauge_table.h); the error's
    // words leave the hint and the table for the face to add after them.
    std::string candidates;
};

// Only the kinds the domain can download count, unless a serial or a path names another one.
// NoSuchGauge when nothing matches, Usage when several do, CannotOpen with the reason for a gauge
// that cannot be opened.
GaugeChoice ChooseGauge(const std::vector<AttachedGauge>& gauges, const GaugeSelector& selector);

}  // namespace ombrix::inspection
