// `ombrix list`: every attached gauge of our vendor.
#pragma once

#include <ostream>
#include <vector>

#include "cli/gauge_listing.h"

namespace ombrix::cli {

// A table for people: kind, serial number, where it is attached (marked when it cannot be
// opened); a line saying so when there is no gauge.
void PrintGaugeTable(const std::vector<AttachedGauge>& gauges, std::ostream& out);

// The same as one JSON document (docs/ombrix-list.schema.json).
void PrintGaugeJson(const std::vector<AttachedGauge>& gauges, std::ostream& out);

// "ombrix: <kind> <serial> at <place> cannot be opened: <reason>: <remedy>", a line for each
// gauge that cannot be opened.
void PrintOpenProblems(const std::vector<AttachedGauge>& gauges, std::ostream& err);

// The list on `out`; on `err` each gauge that cannot be opened, or why there is no list at all.
// kExitUnreachable when anything listed cannot be opened or the simulator cannot be reached.
int ListCommand(bool json, std::ostream& out, std::ostream& err);

}  // namespace ombrix::cli
