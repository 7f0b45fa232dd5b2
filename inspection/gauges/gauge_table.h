// The attached gauges as a table for people: kind, serial number, where each is attached (marked
// when it cannot be opened); a line saying so when there is none.
#pragma once

#include <string>
#include <vector>

#include "inspection/gauges/gauge_listing.h"

namespace ombrix::inspection {

std::string GaugeTable(const std::vector<AttachedGauge>& gauges);

// "<kind> <serial> at <place> cannot be opened: <reason>: <remedy>", one per gauge that cannot
// be opened, each without a line end.
std::vector<std::string> OpenProblems(const std::vector<AttachedGauge>& gauges);

}  // namespace ombrix::inspection
