// `ombrix list`: every attached gauge of our vendor.
#pragma once

#include <ostream>
#include <vector>

#include "cli/gauge_listing.h"

namespace ombrix::cli {

// A table for people: kind, serial number, where it is attached; a line saying so when there is
// no gauge.
void PrintGaugeTable(const std::vector<AttachedGauge>& gauges, std::ostream& out);

// The same as one JSON document (docs/ombrix-list.schema.json).
void PrintGaugeJson(const std::vector<AttachedGauge>& gauges, std::ostream& out);

int ListCommand(bool json, std::ostream& out);

}  // namespace ombrix::cli
