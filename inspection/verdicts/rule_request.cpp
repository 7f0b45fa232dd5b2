#include "inspection/verdicts/rule_request.h"

#include <algorithm>

#include "inspection/verdicts/exact_decimal.h"

namespace ombrix::inspection::verdicts {

namespace {

enum class ValueKind {
    Positive,     // a thickness above zero
    NotNegative,  // a thickness or margin, zero allowed
    Percent,      // above 0, at most 100; "%" may follow
    Count,        // a whole number from 1
    Pressure,     // above zero, a pressure unit may follow
};

struct ParameterRule {
    RuleName rule;
    std::string_view name;
    ValueKind kind;
    std::string_view says;  // how the usage error describes the value
};

constexpr ParameterRule kParameters[] = {
    {RuleName::Iso19840, "ndft", ValueKind::Positive, "a thickness above 0"},
    {RuleName::Iso19840, "max", ValueKind::Positive, "a thickness above 0"},
    {RuleName::Pspc, "ndft", ValueKind::Positive, "a thickness above 0"},
    {RuleName::Pa2, "min", ValueKind::Positive, "a thickness above 0"},
    {RuleName::Pa2, "max", ValueKind::NotNegative, "a thickness (0: no maximum)"},
    {RuleName::Pa2, "pmin", ValueKind::Positive, "a percentage above 0"},
    {RuleName::Pa2, "pmax", ValueKind::Positive, "a percentage above 0"},
    {RuleName::Pa2, "spots", ValueKind::Count, "a whole number from 1"},
    {RuleName::Pa2, "readings", ValueKind::Count, "a whole number from 1"},
    {RuleName::Dewpoint, "margin", ValueKind::NotNegative, "degrees, 0 or more"},
    {RuleName::Dewpoint, "rh-max", ValueKind::Percent, "a percentage above 0, at most 100"},
    {RuleName::PullOff, "min", ValueKind::Pressure,
     "a pressure above 0, in MPa, psi or Pa (\"5MPa\"), or a number in the outputs' unit"},
};

constexpr std::string_view kPressureUnits[] = {"MPa", "psi", "Pa"};

std::string ParameterList(RuleName rule) {
    std::string list;
    for (const ParameterRule& p : kParameters) {
        if (p.rule != rule) continue;
        list += (list.empty() ? "" : ", ") + std::string(p.name);
    }
    return list;
}

bool ReadValue(const ParameterRule& p, std::string_view text, RuleParameter& out) {
    std::string_view number = text;
    if (p.kind == ValueKind::Percent && number.ends_with('%')) number.remove_suffix(1);
    if (p.kind == ValueKind::Pressure) {
        for (const std::string_view unit : kPressureUnits) {
            if (number.size() > unit.size() && number.ends_with(unit)) {
                out.unit = std::string(unit);
                number.remove_suffix(unit.size());
                break;
            }
        }
    }
    // No white space inside a parameter: "ndft= 100" is a slip, not a number.
    if (number.empty() || number.find_first_of(" \t") != std::string_view::npos) return false;
    const std::optional<int64_t> value = ScaledValue(number);
    if (!value) return false;
    out.value = *value;
    switch (p.kind) {
        case ValueKind::Positive:
        case ValueKind::Pressure: return *value > 0;
        case ValueKind::NotNegative: return *value >= 0;
        case ValueKind::Percent: return *value > 0 && *value <= 100 * kScale;
        case ValueKind::Count: return *value >= kScale && *value % kScale == 0;
    }
    return false;
}

}  // namespace

std::string_view RuleNameText(RuleName rule) { return kRuleNames[static_cast<size_t>(rule)]; }

GaugeFamily RuleFamily(RuleName rule) {
    switch (rule) {
        case RuleName::Dewpoint: return GaugeFamily::Climate;
        case RuleName::PullOff: return GaugeFamily::Adhesion;
        default: return GaugeFamily::Thickness;
    }
}

const RuleParameter* RuleRequest::Find(std::string_view name) const {
    for (const RuleParameter& p : parameters) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

bool ParseRuleRequest(std::string_view text, RuleRequest& request, std::string& error) {
    const size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const auto found = std::find(kRuleNames.begin(), kRuleNames.end(), name);
    if (found == kRuleNames.end()) {
        error = "--rule: unknown rule \"" + std::string(name) +
                "\" (iso19840, pspc, pa2, dewpoint or pull-off)";
        return false;
    }
    RuleRequest out;
    out.rule = static_cast<RuleName>(found - kRuleNames.begin());
    const std::string prefix = "--rule " + std::string(name) + ": ";
    if (colon != std::string_view::npos) {
        std::string_view rest = text.substr(colon + 1);
        for (;;) {
            const size_t comma = rest.find(',');
            const std::string_view item = rest.substr(0, comma);
            const size_t eq = item.find('=');
            const std::string_view key = item.substr(0, eq);
            const auto rule = std::find_if(std::begin(kParameters), std::end(kParameters),
                                           [&](const ParameterRule& p) {
                                               return p.rule == out.rule && p.name == key;
                                           });
            if (rule == std::end(kParameters)) {
                error = prefix + "unknown parameter \"" + std::string(key) + "\" (" +
                        ParameterList(out.rule) + ")";
                return false;
            }
            RuleParameter parameter;
            parameter.name = std::string(key);
            if (eq == std::string_view::npos ||
                !ReadValue(*rule, item.substr(eq + 1), parameter)) {
                error = prefix + std::string(key) + " takes " + std::string(rule->says) +
                        ", not \"" +
                        std::string(eq == std::string_view::npos ? "" : item.substr(eq + 1)) + "\"";
                return false;
            }
            std::erase_if(out.parameters,
                          [&](const RuleParameter& p) { return p.name == parameter.name; });
            out.parameters.push_back(parameter);
            if (comma == std::string_view::npos) break;
            rest = rest.substr(comma + 1);
        }
    }
    if (out.rule == RuleName::PullOff && !out.Find("min")) {
        error = prefix + "needs min, the lowest pull-off pressure that passes (\"pull-off:min=5MPa\")";
        return false;
    }
    request = out;
    return true;
}

}  // namespace ombrix::inspection::verdicts
