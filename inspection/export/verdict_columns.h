// The verdicts in table form: which rules a download's verdicts come from, and one verdict in a
// word, for summary.csv's "verdict_<rule>" columns and the report's overview.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "inspection/export/export_model.h"

namespace ombrix::inspection {

// The rules of the verdicts of all batches (or of a tester's download), each once, in the order
// a batch lists them.
std::vector<std::string> VerdictRules(const Download& download);

// "pass", "fail", "not judged".
std::string_view VerdictWord(const Verdict& verdict);

// The verdict of `rule` among `verdicts`, or nothing when the rule was not applied there.
const Verdict* FindVerdict(const std::vector<Verdict>& verdicts, std::string_view rule);

}  // namespace ombrix::inspection
