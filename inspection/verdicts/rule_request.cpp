/*
 * Turns the text of one --rule into a RuleRequest, or into an error that names what was wrong.
 * ParseRuleRequest finds the rule by name, splits the rest at commas, looks each key up in
 * kParameters and hands its value to ReadValue, which strips a unit and checks the range for the
 * parameter's ValueKind. Checks that span parameters come last, once the whole list is known.
 * Results gather in a local request, so the caller's object changes only on success.
 */
#include "inspection/verdicts/rule_request.h"

#include <algorithm>
#include <span>


namespace ombrix::inspection::verdicts {

namespace {

enum class ValueKind {
    Thickness,       // above zero; a thickness unit may follow
    ThicknessOrZero, // zero allowed; a thickness unit may follow
    Difference,      // a difference of temperatures, zero or more; C or F may follow
    Percent,         // above 0; "%" may follow
    Humidity,        // a percentage above 0, at most 100; "%" may follow
    Count,           // a whole number from 1
    Pressure,        // above zero, a pressure unit may follow
};

struct ParameterRule {
    RuleName rule;
    std::string_view name;
    ValueKind kind;
    std::string_view says;  // how the usage error describes the value
};

constexpr std::string_view kThicknessSays =
    "a thickness above 0, in um or mils (\"120um\", \"4.7mils\") or a number in the outputs' unit";

// A key is looked up by rule and name together, so one name can have different ranges: max=0 is
// refused for iso19840 but accepted for pa2. The order here is also the order in which
// ParameterList names the parameters in an error.
constexpr ParameterRule kParameters[] = {
    {RuleName::Iso19840, "ndft", ValueKind::Thickness, kThicknessSays},
    {RuleName::Iso19840, "max", ValueKind::Thickness, kThicknessSays},
    {RuleName::Iso19840, "correction", ValueKind::ThicknessOrZero,
     "a thickness, 0 or more, in um or mils or a number in the outputs' unit"},
    {RuleName::Pspc, "ndft", ValueKind::Thickness, kThicknessSays},
    {RuleName::Pa2, "min", ValueKind::Thickness, kThicknessSays},
    {RuleName::Pa2, "max", ValueKind::ThicknessOrZero,
     "a thickness (0: no maximum), in um or mils or a number in the outputs' unit"},
    {RuleName::Pa2, "pmin", ValueKind::Percent, "a percentage above 0"},
    {RuleName::Pa2, "pmax", ValueKind::Percent, "a percentage above 0"},
    {RuleName::Pa2, "spots", ValueKind::Count, "a whole number from 1"},
    {RuleName::Pa2, "readings", ValueKind::Count, "a whole number from 1"},
    {RuleName::Dewpoint, "margin", ValueKind::Difference,
     "degrees, 0 or more, in C or F (\"3C\", \"5.4F\") or a number in the outputs' unit"},
    {RuleName::Dewpoint, "rh-max", ValueKind::Humidity, "a percentage above 0, at most 100"},
    {RuleName::PullOff, "min", ValueKind::Pressure,
     "a pressure above 0, in MPa, psi or Pa (\"5MPa\"), or a number in the outputs' unit"},
};

// The words a unit may be given in, and the unit each means. A longer word stands before a word
// it ends with ("MPa" before "Pa", "mils" before its "s"-less form).
struct UnitWord {
    std::string_view word;
    std::string_view unit;
};

constexpr UnitWord kThicknessWords[] = {
    {"\u00b5m", "um"}, {"\u03bcm", "um"}, {"um", "um"}, {"mils", "mils"}, {"mil", "mils"}};
constexpr UnitWord kDifferenceWords[] = {
    {"\u00b0C", "C"}, {"\u00b0F", "F"}, {"C", "C"}, {"F", "F"}};
constexpr UnitWord kPressureWords[] = {{"MPa", "MPa"}, {"psi", "psi"}, {"Pa", "Pa"}};

// The empty span for percentages and counts makes the unit loop in ReadValue do nothing, so "25um"
// given for a count goes to the number reader with its letters.
std::span<const UnitWord> UnitWordsOf(ValueKind kind) {
    switch (kind) {
        case ValueKind::Thickness:
        case ValueKind::ThicknessOrZero: return kThicknessWords;
        case ValueKind::Difference: return kDifferenceWords;
        case ValueKind::Pressure: return kPressureWords;
        case ValueKind::Percent:
        case ValueKind::Humidity:
        case ValueKind::Count: break;
    }
    return {};
}

std::string ParameterList(RuleName rule) {
    std::string list;
    for (const ParameterRule& p : kParameters) {
        if (p.rule != rule) continue;
        list += (list.empty() ? "" : ", ") + std::string(p.name);
    }
    return list;
}

// Fills `out` as it goes, so after false it may hold a text and unit without a usable value;
// ParseRuleRequest then drops it. For "4.7mils" the unit becomes "mils", the value 4.7, and the
// sign test passes.
bool ReadValue(const ParameterRule& p, std::string_view text, RuleParameter& out) {
    std::string_view number = text;
    out.text = std::string(text);
    if ((p.kind == ValueKind::Percent || p.kind == ValueKind::Humidity) && number.ends_with('%')) {
        number.remove_suffix(1);
    }
    for (const UnitWord& unit : UnitWordsOf(p.kind)) {
        if (number.size() > unit.word.size() && number.ends_with(unit.word)) {
            out.unit = std::string(unit.unit);
            number.remove_suffix(unit.word.size());
            // One unit at most: going on would strip "5PaMPa" twice and leave a plain 5.
            break;
        }
    }
    // No white space inside a parameter: "ndft= 100" is a slip, not a number.
    if (number.empty() || number.find_first_of(" \t") != std::string_view::npos) return false;
    const std::optional<ExactNumber> value = ExactNumber::FromText(number);
    if (!value) return false;
    out.value = *value;
    // Only ThicknessOrZero and Difference let zero through, and no kind accepts a negative value.
    switch (p.kind) {
        case ValueKind::Thickness:
        case ValueKind::Percent:
        case ValueKind::Pressure: return value->Sign() > 0;
        case ValueKind::ThicknessOrZero:
        case ValueKind::Difference: return value->Sign() >= 0;
        case ValueKind::Humidity: return value->Sign() > 0 && *value <= ExactNumber(100);
        case ValueKind::Count: return value->Sign() > 0 && value->IsWhole();
    }
    return false;
}

// A thickness in microns: exact, as 1 mil is 25.4 µm.
ExactNumber Microns(const RuleParameter& p) {
    // A bare number comes back unchanged, so two results can be compared only when both parameters
    // name a unit or neither does. 4.7 mils gives 4.7 × 127/5 = 119.38.
    return p.unit == "mils" ? p.value * ExactNumber::Ratio(127, 5) : p.value;
}

}  // namespace

// The enum value is the index into kRuleNames, and ParseRuleRequest casts an index back to the
// enum, so both must list the rules in the same order.
std::string_view RuleNameText(RuleName rule) { return kRuleNames[static_cast<size_t>(rule)]; }

GaugeFamily RuleFamily(RuleName rule) {
    switch (rule) {
        case RuleName::Dewpoint: return GaugeFamily::Climate;
        case RuleName::PullOff: return GaugeFamily::Adhesion;
        // Covers iso19840, pspc and pa2; a rule added to the enum lands here too unless it gets
        // its own case.
        default: return GaugeFamily::Thickness;
    }
}

// The pointer leads into `parameters` and is valid only until that vector changes or the request
// goes away. Null means the parameter was not given.
const RuleParameter* RuleRequest::Find(std::string_view name) const {
    for (const RuleParameter& p : parameters) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

bool ParseRuleRequest(std::string_view text, RuleRequest& request, std::string& error) {
    const size_t colon = text.find(':');
    // Without a colon the length is npos, and substr then takes the whole text, as for "pspc".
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
            // An empty item is not skipped: "pspc:" and a trailing comma both give an empty key,
            // which is refused as an unknown parameter.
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
            // The missing '=' must be tested first: npos + 1 wraps to 0, and the key itself would
            // be read as the value.
            if (eq == std::string_view::npos ||
                !ReadValue(*rule, item.substr(eq + 1), parameter)) {
                error = prefix + std::string(key) + " takes " + std::string(rule->says) +
                        ", not \"" +
                        std::string(eq == std::string_view::npos ? "" : item.substr(eq + 1)) + "\"";
                return false;
            }
            // A repeated name replaces the earlier entry and moves to the end:
            // "ndft=100,max=300,ndft=120" keeps max=300, then ndft=120.
            std::erase_if(out.parameters,
                          [&](const RuleParameter& p) { return p.name == parameter.name; });
            out.parameters.push_back(parameter);
            if (comma == std::string_view::npos) break;
            rest = rest.substr(comma + 1);
        }
    }
    // A maximum below the NDFT leaves no reading that could pass: a slip, told as one where both
    // are known in one unit (a bare number takes the outputs' unit, not known yet).
    const RuleParameter* ndft = out.Find("ndft");
    const RuleParameter* max = out.Find("max");
    // The units may differ as long as both are named: ndft=120um,max=4mils compares 101.6 with 120
    // and is refused, while ndft=100,max=4mils is let through. Equal values pass.
    if (out.rule == RuleName::Iso19840 && ndft && max &&
        (ndft->unit.empty() == max->unit.empty()) && Microns(*max) < Microns(*ndft)) {
        error = prefix + "max=" + max->text + " is below ndft=" + ndft->text +
                ": the maximum must be at least the NDFT";
        return false;
    }
    if (out.rule == RuleName::PullOff && !out.Find("min")) {
        error = prefix + "needs min, the lowest pull-off pressure that passes (\"pull-off:min=5MPa\")";
        return false;
    }
    request = out;
    return true;
}

}  // namespace ombrix::inspection::verdicts
