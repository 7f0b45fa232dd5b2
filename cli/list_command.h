// `ombrix list`: every attached gauge of our vendor.
#pragma once

#include <ostream>
#include <vector>

#include "inspection/gauges/gauge_listing.h"

namespace ombrix::cli {

// The same as one JSON document (docs/ombrix-list.schema.json).
void PrintGaugeJson(const std::vector<inspection::AttachedGauge>& gauges, std::ostream& out);

// "ombrix: <kind> <serial> at <place> cannot be opened: <reason>: <remedy>", a line for each
// gauge that cannot be opened.
void PrintOpenProblems(const std::vector<inspection::AttachedGauge>& gauges, std::ostream& err);

// The list on `out`; on `err` each gauge that cannot be opened, or why there is no list at all.
// kExitUnreachable when anything listed cannot be opened or the simulator cannot be reached.
int ListCommand(bool json, std::ostream& out, std::ostream& err);

}  // namespace ombrix::cli
