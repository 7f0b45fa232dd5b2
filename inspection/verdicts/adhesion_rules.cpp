// The pull-off rule of adhesion testers: every test at or above a minimum pressure.
#include <algorithm>

#include "inspection/verdicts/rule_support.h"
#include "inspection/verdicts/rules.h"

namespace ombrix::inspection::verdicts {

// Goes through the tests once, comparing exact numbers rather than floating point, so a pressure
// equal to the limit is not lost to rounding. Without a minimum, a convertible unit or a single
// pressure it returns NotJudged, which is not a pass.
Verdict JudgePullOff(const Download& download, const RuleRequest& request) {
    const std::string unit = download.pressure_unit;
    const JudgedUnits units(Measure::Pressure, unit, unit);
    const RuleParameter* given = request.Find("min");
    if (!given) return NotJudged("pull-off", {{"unit", unit}}, "no minimum given");
    // A minimum in another unit is converted exactly into the tests' unit.
    const std::optional<ExactNumber> min = units.Limit(*given);
    if (!min) {
        return NotJudged("pull-off", {{"unit", unit}},
                         "the tests are in " + unit + ", which " + given->unit +
                             " cannot be converted to");
    }
    std::vector<std::pair<std::string, std::string>> parameters{{"min", units.LimitNumber(*min)},
                                                                {"unit", unit}};
    Verdict v;
    v.rule = "pull-off";
    v.parameters = parameters;
    size_t judged = 0, below = 0, without = 0;
    std::optional<ExactNumber> lowest;
    int decimals = 0;
    for (size_t i = 0; i < download.tests.size(); ++i) {
        const std::optional<ExactNumber> pressure =
            ExactNumber::FromText(download.tests[i].pressure);
        // A pressure that is no number is counted apart and touches neither the lowest value nor
        // the verdict.
        if (!pressure) {
            ++without;
            continue;
        }
        ++judged;
        decimals = std::max(decimals, DecimalsShown(download.tests[i].pressure));
        if (!lowest || *pressure < *lowest) lowest = *pressure;
        // Strictly below: with a minimum of 5 and pressures 5, 4.9, none and 6, three tests are
        // judged, one is below and the lowest is 4.9.
        if (*pressure < *min) {
            ++below;
            // The index is the one in download.tests, with unjudged tests counted, so marks still
            // point at the right test.
            v.marked.push_back(i);
        }
    }
    // Also guards the use of `lowest` below, which is set only once a test has been judged.
    if (judged == 0) return NotJudged("pull-off", parameters, "no test has a pressure");
    const std::string limit = units.LimitText(*min) + units.AsGiven(given);
    v.findings.push_back((below == 0 ? "every test at or above " + limit
                                     : std::to_string(below) + " of " + CountText(judged, "test") +
                                           " below " + limit) +
                         " (lowest " + units.Amount(*lowest, decimals) + ")");
    if (without > 0) {
        v.findings.push_back(CountText(without, "test") + " without a pressure, not judged");
    }
    if (const std::optional<std::string> f = BareNumbersFinding(request, {"min"}, units)) {
        v.findings.push_back(*f);
    }
    // Tests without a pressure do not fail the rule; they show in the findings and in
    // "without_value".
    v.passed = below == 0;
    v.counts = {{"tests", static_cast<long long>(judged)},
                {"below_minimum", static_cast<long long>(below)},
                {"without_value", static_cast<long long>(without)}};
    return v;
}

}  // namespace ombrix::inspection::verdicts
