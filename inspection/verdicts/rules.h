// The rules, each a pure function of a batch (or a tester's download) and what --rule asked of
// it: the verdict, its findings and counts, and the readings or tests that failed. docs/rules.md
// says what each judges, after which standard, and what it cannot judge.
#pragma once

#include <string_view>

#include "inspection/export/export_model.h"
#include "inspection/verdicts/rule_request.h"

namespace ombrix::inspection::verdicts {

// Every rule judges the values as the batch holds them, in its own unit, and writes its findings
// and parameters in `shown`, the unit of the outputs ("um" or "mils" for thickness, "C" or "F" for
// temperatures; empty: the batch's own). A bare number of the request is in `shown` too.

// Thickness batches. NDFT, maximum and PA2 limits come from the request where it gives them,
// otherwise from the batch.
Verdict JudgeIso19840(const Batch& batch, const RuleRequest& request, std::string_view shown = {});
Verdict JudgePspc(const Batch& batch, const RuleRequest& request, std::string_view shown = {});
Verdict JudgePa2(const Batch& batch, const RuleRequest& request, std::string_view shown = {});

// Climate batches.
Verdict JudgeDewpoint(const Batch& batch, const RuleRequest& request, std::string_view shown = {});

// An adhesion tester's tests, in the download's pressure unit.
Verdict JudgePullOff(const Download& download, const RuleRequest& request);

}  // namespace ombrix::inspection::verdicts
