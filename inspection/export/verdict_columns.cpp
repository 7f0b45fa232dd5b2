/*
 * Works out which rules have a verdict in a download, from the download's own list and those of
 * its batches, and looks up or words a single verdict.
 */
#include "inspection/export/verdict_columns.h"

#include <algorithm>

namespace ombrix::inspection {

namespace {

// The order of the rules' names, which every batch's verdicts follow.
constexpr std::string_view kRuleOrder[] = {"iso19840", "pspc", "pa2", "dewpoint", "pull-off"};

}  // namespace

std::vector<std::string> VerdictRules(const Download& download) {
    std::vector<std::string> rules;
    for (const std::string_view rule : kRuleOrder) {
        const bool used =
            FindVerdict(download.verdicts, rule) ||
            std::any_of(download.batches.begin(), download.batches.end(),
                        [&](const Batch& b) { return FindVerdict(b.verdicts, rule) != nullptr; });
        // A rule missing from kRuleOrder is not listed here even when verdicts carry it, so a new
        // rule needs an entry there.
        if (used) rules.emplace_back(rule);
    }
    return rules;
}

std::string_view VerdictWord(const Verdict& verdict) {
    if (!verdict.passed) return "not judged";
    return *verdict.passed ? "pass" : "fail";
}

const Verdict* FindVerdict(const std::vector<Verdict>& verdicts, std::string_view rule) {
    for (const Verdict& v : verdicts) {
        // The first match wins. The pointer leads into the caller's vector, so it must not be used
        // after that vector changes or goes.
        if (v.rule == rule) return &v;
    }
    return nullptr;
}

}  // namespace ombrix::inspection
