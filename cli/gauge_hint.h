// A gauge that could not be chosen, told in this program's words: the domain's reason, and where
// the remedy is to name one, the option that does it and the gauges to choose from.
#pragma once

#include <ostream>

#include "inspection/gauges/gauge_choice.h"

namespace ombrix::cli {

// The exit status of the refusal (its kind's), after telling it on `err`.
int FailChoice(std::ostream& err, const inspection::GaugeChoice& choice);

}  // namespace ombrix::cli
