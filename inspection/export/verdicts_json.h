// The "verdicts" of a batch or a tester's download in the JSON document: one object per rule
// applied, {"rule", "passed" (true, false, or null when not judged), "parameters", "findings",
// "counts"}.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "inspection/export/export_model.h"

namespace ombrix::inspection {

nlohmann::ordered_json VerdictsJson(const std::vector<Verdict>& verdicts);

}  // namespace ombrix::inspection
