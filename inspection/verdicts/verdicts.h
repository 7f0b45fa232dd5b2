// Which rules judge a download, and their verdicts written into its model for every output.
//
// Applied without asking, where the document asks for them: pspc to a thickness batch marked
// "pspc" that has an NDFT, pa2 to a batch marked "PA2" when the download has its PA2 settings,
// dewpoint to every climate batch. --rule adds a rule, or sets the parameters of one the document
// asks for; iso19840 and pull-off are applied only when asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspection/export/export_model.h"
#include "inspection/verdicts/rule_request.h"

namespace ombrix::inspection::verdicts {

// Fills the verdicts of `download`'s batches (a tester's: of the download) and the list of rules
// applied. A requested rule that judges another family of gauge is not applied; each such gets a
// sentence in `unfit` ("--rule pull-off judges adhesion testers; this is a thickness gauge").
// The values are judged as each batch holds them; `shown`, when given, is the system of units the
// outputs will show (the download is to be converted into it), and the findings are written in
// it; otherwise each batch's findings are in the batch's own units.
void ApplyVerdicts(Download& download, const std::vector<RuleRequest>& requests,
                   std::vector<std::string>& unfit,
                   std::optional<UnitSystem> shown = std::nullopt);

// The sentences ApplyVerdicts gives for the requests that judge another family than `family`.
std::vector<std::string> UnfitRules(GaugeFamily family, const std::vector<RuleRequest>& requests);

struct VerdictTally {
    size_t passed = 0, failed = 0, not_judged = 0;
};

VerdictTally TallyVerdicts(const Download& download);

}  // namespace ombrix::inspection::verdicts
