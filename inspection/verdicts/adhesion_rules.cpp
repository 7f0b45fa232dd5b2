// The pull-off rule of adhesion testers: every test at or above a minimum pressure.
#include <cmath>

#include "inspection/verdicts/rule_support.h"
#include "inspection/verdicts/rules.h"

namespace ombrix::inspection::verdicts {

namespace {

// Pascals per unit; a psi is 0.45359237 kg × 9.80665 m/s² over (0.0254 m)².
std::optional<double> PascalsPer(std::string_view unit) {
    if (unit == "Pa") return 1.0;
    if (unit == "MPa") return 1e6;
    if (unit == "psi") return 0.45359237 * 9.80665 / (0.0254 * 0.0254);
    return std::nullopt;
}

}  // namespace

Verdict JudgePullOff(const Download& download, const RuleRequest& request) {
    const std::string unit = download.pressure_unit;
    const RuleParameter* given = request.Find("min");
    if (!given) return NotJudged("pull-off", {{"unit", unit}}, "no minimum given");
    int64_t min = given->value;
    std::string converted;
    if (!given->unit.empty() && given->unit != unit) {
        const std::optional<double> from = PascalsPer(given->unit), to = PascalsPer(unit);
        if (!from || !to) {
            return NotJudged("pull-off", {{"unit", unit}},
                             "the tests are in " + unit + ", which " + given->unit +
                                 " cannot be converted to");
        }
        // Converted to a millionth of the tests' unit, the finest any of them shows.
        const double value = static_cast<double>(given->value) * *from / *to;
        if (!(std::fabs(value) < 1e15)) return NotJudged("pull-off", {{"unit", unit}}, "the minimum is too large");
        min = std::llround(value);
        converted = " (" + PlainText(given->value) + " " + given->unit + " given)";
    }
    std::vector<std::pair<std::string, std::string>> parameters{{"min", PlainText(min)},
                                                                {"unit", unit}};
    Verdict v;
    v.rule = "pull-off";
    v.parameters = parameters;
    size_t judged = 0, below = 0, without = 0;
    std::optional<int64_t> lowest;
    int decimals = 0;
    for (size_t i = 0; i < download.tests.size(); ++i) {
        const std::optional<int64_t> pressure = ScaledValue(download.tests[i].pressure);
        if (!pressure) {
            ++without;
            continue;
        }
        ++judged;
        decimals = std::max(decimals, DecimalsOf(download.tests[i].pressure));
        lowest = lowest ? std::min(*lowest, *pressure) : *pressure;
        if (*pressure < min) {
            ++below;
            v.marked.push_back(i);
        }
    }
    if (judged == 0) return NotJudged("pull-off", parameters, "no test has a pressure");
    const std::string limit = PlainText(min) + " " + unit + converted;
    v.findings.push_back((below == 0 ? "every test at or above " + limit
                                     : std::to_string(below) + " of " + CountText(judged, "test") +
                                           " below " + limit) +
                         " (lowest " + DecimalText(*lowest, decimals) + " " + unit + ")");
    if (without > 0) {
        v.findings.push_back(CountText(without, "test") + " without a pressure, not judged");
    }
    v.passed = below == 0;
    v.counts = {{"tests", static_cast<long long>(judged)},
                {"below_minimum", static_cast<long long>(below)},
                {"without_value", static_cast<long long>(without)}};
    return v;
}

}  // namespace ombrix::inspection::verdicts
