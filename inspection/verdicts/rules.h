// The rules, each a pure function of a batch (or a tester's download) and what --rule asked of
// it: the verdict, its findings and counts, and the readings or tests that failed. docs/rules.md
// says what each judges, after which standard, and what it cannot judge.
#pragma once

#include "inspection/export/export_model.h"
#include "inspection/verdicts/rule_request.h"

namespace ombrix::inspection::verdicts {

// Thickness batches. NDFT, maximum and PA2 limits come from the request where it gives them,
// otherwise from the batch.
Verdict JudgeIso19840(const Batch& batch, const RuleRequest& request);
Verdict JudgePspc(const Batch& batch, const RuleRequest& request);
Verdict JudgePa2(const Batch& batch, const RuleRequest& request);

// Climate batches.
Verdict JudgeDewpoint(const Batch& batch, const RuleRequest& request);

// An adhesion tester's tests, in the download's pressure unit.
Verdict JudgePullOff(const Download& download, const RuleRequest& request);

}  // namespace ombrix::inspection::verdicts
