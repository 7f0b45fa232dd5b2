// Which rules judge a model, and the tally of what they found. A failed verdict is a finding, not
// an error: the outputs are written all the same; what a failure means for an exit status or an
// exception is each face's to decide.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspection/common/output_format.h"
#include "inspection/export/export_model.h"
#include "inspection/verdicts/rule_request.h"
#include "inspection/verdicts/verdicts.h"

namespace ombrix::inspection {

// Whether the verdicts are needed: an output shows them, or the caller acts on them
// (`acted_on`). Only then does the model hold the readings they judge.
bool VerdictsWanted(const std::vector<OutputFormat>& formats, bool acted_on);

// Judges `model` by the rules its document asks for and by `rules`, when `wanted`, on the values
// as it holds them. `shown`: the units the outputs will show, when the model is to be converted
// into them (ConvertInputInto carries the verdicts over); the findings are then in those units.
// A rule for another family of gauge is not applied; the sentences saying so are returned (also
// when nothing is judged).
std::vector<std::string> JudgeModel(Download& model, const std::vector<verdicts::RuleRequest>& rules,
                                    bool wanted, std::optional<UnitSystem> shown = std::nullopt);

// "2 passed, 1 failed, 0 not judged"; empty when nothing was judged.
std::string TallyWords(const verdicts::VerdictTally& tally);

}  // namespace ombrix::inspection
