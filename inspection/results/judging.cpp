/*
 * Decides whether a model is judged, passes it to the verdict rules and puts the resulting counts
 * into words.
 */
#include "inspection/results/judging.h"

namespace ombrix::inspection {

bool VerdictsWanted(const std::vector<OutputFormat>& formats, bool acted_on) {
    return acted_on || FormatsShowVerdicts(formats);
}

std::vector<std::string> JudgeModel(Download& model, const std::vector<verdicts::RuleRequest>& rules,
                                    bool wanted, std::optional<UnitSystem> shown) {
    // The model is left without new verdicts, but rules unfit for its family are still reported.
    if (!wanted) return verdicts::UnfitRules(model.family, rules);
    std::vector<std::string> unfit;
    verdicts::ApplyVerdicts(model, rules, unfit, shown);
    return unfit;
}

std::string TallyWords(const verdicts::VerdictTally& tally) {
    // A tally holding only unjudged verdicts still gets its sentence.
    if (tally.passed + tally.failed + tally.not_judged == 0) return {};
    return std::to_string(tally.passed) + " passed, " + std::to_string(tally.failed) +
           " failed, " + std::to_string(tally.not_judged) + " not judged";
}

}  // namespace ombrix::inspection
