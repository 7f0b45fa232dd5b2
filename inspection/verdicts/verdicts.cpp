/*
 * Chooses which rules judge a download, runs their judges and stores the verdicts in the download
 * itself, with one line of text for each rule applied. Adhesion testers take a short path of their
 * own, with a verdict on the whole download; for other gauges a table pairs each rule with its
 * judge and with the test for whether a batch asks for it. A request makes its rule judge every
 * batch of a fitting download and supplies the parameters. Tallying only reads the stored
 * verdicts, so it has to come after they are applied.
 */
#include "inspection/verdicts/verdicts.h"

#include "inspection/verdicts/rules.h"

namespace ombrix::inspection::verdicts {

namespace {

// The last return is reached only by a value that is none of the named families.
std::string_view FamilyWords(GaugeFamily family) {
    switch (family) {
        case GaugeFamily::Thickness: return "a thickness gauge";
        case GaugeFamily::Climate: return "a climate gauge";
        case GaugeFamily::Adhesion: return "an adhesion tester";
    }
    return "a gauge";
}

// Null means that the rule was not requested. Parameters of an earlier request for the same rule
// are not merged into the last one. The pointer leads into `requests`, which must outlive its use.
const RuleRequest* Requested(const std::vector<RuleRequest>& requests, RuleName rule) {
    const RuleRequest* found = nullptr;
    for (const RuleRequest& r : requests) {
        if (r.rule == rule) found = &r;  // the last one given wins
    }
    return found;
}

// Each value is followed directly by its unit, as in "ndft=100um"; a parameter with an empty unit
// shows the number alone.
std::string ParametersText(const RuleRequest& request) {
    std::string text;
    for (const RuleParameter& p : request.parameters) {
        text += (text.empty() ? "" : ", ") + p.name + "=" + p.value.Plain() + p.unit;
    }
    return text;
}

// "pspc: as the document asks (B4)", "iso19840: asked for with ndft=100 (B1, B2)"
std::string AppliedText(RuleName rule, const RuleRequest* request, const std::string& by_document,
                        const std::vector<std::string>& batches) {
    // `by_document` is used only without a request. An empty `batches` leaves out the brackets
    // altogether.
    std::string text(RuleNameText(rule));
    if (request) {
        const std::string parameters = ParametersText(*request);
        text += ": asked for" + (parameters.empty() ? std::string() : " with " + parameters);
    } else {
        text += ": " + by_document;
    }
    if (!batches.empty()) {
        std::string names;
        for (const std::string& b : batches) names += (names.empty() ? "" : ", ") + b;
        text += " (" + names + ")";
    }
    return text;
}

std::string NameOf(const Batch& b, size_t index) {
    return b.name.empty() ? "batch " + std::to_string(index + 1) : b.name;
}

// The unit `shown` shows a family's main quantity in: thickness or temperature.
std::string_view ShownUnit(GaugeFamily family, std::optional<UnitSystem> shown) {
    // An empty unit means that no system was chosen. Adhesion would get a thickness unit here, but
    // ApplyVerdicts returns before asking for it.
    if (!shown) return {};
    const bool metric = *shown == UnitSystem::Metric;
    if (family == GaugeFamily::Climate) return metric ? "C" : "F";
    return metric ? "um" : "mils";
}

}  // namespace

std::vector<std::string> UnfitRules(GaugeFamily family, const std::vector<RuleRequest>& requests) {
    std::vector<std::string> unfit;
    // Going through the rules instead of the requests gives one sentence for a rule requested
    // twice. The cast needs kRuleNames to follow the order of RuleName, starting at 0.
    for (size_t r = 0; r < kRuleNames.size(); ++r) {
        const RuleName rule = static_cast<RuleName>(r);
        if (Requested(requests, rule) && RuleFamily(rule) != family) {
            unfit.push_back("--rule " + std::string(RuleNameText(rule)) + " judges " +
                            std::string(FamilyWords(RuleFamily(rule))) + "; this is " +
                            std::string(FamilyWords(family)));
        }
    }
    return unfit;
}

void ApplyVerdicts(Download& download, const std::vector<RuleRequest>& requests,
                   std::vector<std::string>& unfit, std::optional<UnitSystem> shown) {
    // Sentences are added to what `unfit` already holds, whereas the applied rules and verdicts
    // are replaced, so a second run does not double them.
    for (std::string& u : UnfitRules(download.family, requests)) unfit.push_back(std::move(u));
    download.rules_applied.clear();
    if (download.family == GaugeFamily::Adhesion) {
        download.verdicts.clear();
        if (const RuleRequest* request = Requested(requests, RuleName::PullOff)) {
            download.verdicts.push_back(JudgePullOff(download, *request));
            download.rules_applied.push_back(AppliedText(RuleName::PullOff, request, "", {}));
        }
        return;
    }
    using Judge = Verdict (*)(const Batch&, const RuleRequest&, std::string_view);
    struct Choice {
        RuleName rule;
        Judge judge;
        // Tells whether a batch has the rule applied without a request. For iso19840 it is false
        // throughout, which leaves that rule to requests.
        bool (*asked_by_document)(const Batch&);
        const char* by_document;
    };
    static constexpr Choice kChoices[] = {
        {RuleName::Iso19840, JudgeIso19840, [](const Batch&) { return false; }, ""},
        {RuleName::Pspc, JudgePspc,
         [](const Batch& b) { return b.pspc_setpoint.has_value(); },
         "as the document asks (its pspc switch and NDFT)"},
        {RuleName::Pa2, JudgePa2, [](const Batch& b) { return b.pa2.has_value(); },
         "as the document asks (its PA2 switch and settings)"},
        {RuleName::Dewpoint, JudgeDewpoint, [](const Batch&) { return true; },
         "every climate batch, margin 3 \u00b0C (5.4 \u00b0F)"},
    };
    // Cleared once, before the loop over the rules, because each rule appends to the same list; a
    // batch's verdicts therefore follow the order of kChoices.
    for (Batch& b : download.batches) b.verdicts.clear();
    for (const Choice& c : kChoices) {
        if (RuleFamily(c.rule) != download.family) continue;
        const RuleRequest* request = Requested(requests, c.rule);
        // Without parameters a judge falls back on the batch's own settings and its defaults.
        const RuleRequest defaults{c.rule, {}};
        std::vector<std::string> judged;
        for (size_t i = 0; i < download.batches.size(); ++i) {
            Batch& b = download.batches[i];
            if (!request && !c.asked_by_document(b)) continue;
            b.verdicts.push_back(
                c.judge(b, request ? *request : defaults, ShownUnit(download.family, shown)));
            // The list names the batches only where not every batch is judged.
            judged.push_back(NameOf(b, i));
        }
        if (judged.empty()) continue;
        // A rule applied because batches ask for it, such as pspc, keeps their names even when all
        // of them were judged.
        if (judged.size() == download.batches.size() && (request || c.rule == RuleName::Dewpoint)) {
            judged.clear();
        }
        download.rules_applied.push_back(AppliedText(c.rule, request, c.by_document, judged));
    }
}

VerdictTally TallyVerdicts(const Download& download) {
    VerdictTally tally;
    const auto count = [&](const std::vector<Verdict>& verdicts) {
        for (const Verdict& v : verdicts) {
            // An empty `passed` must be tested first, as there is no result to read from it.
            // Verdicts are counted, not batches, so a batch judged by two rules adds two.
            if (!v.passed) {
                ++tally.not_judged;
            } else if (*v.passed) {
                ++tally.passed;
            } else {
                ++tally.failed;
            }
        }
    };
    for (const Batch& b : download.batches) count(b.verdicts);
    count(download.verdicts);
    return tally;
}

}  // namespace ombrix::inspection::verdicts
