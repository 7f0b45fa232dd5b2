/*
 * Reads a batch's values as exact numbers, converts them between units and words the findings.
 * QuantityIndex gives the position that ValuesOf takes, and the decimals ValuesOf records are of
 * the kind Amount needs to choose its own. In JudgedUnits, Limit and FromUnit convert into the
 * batch's unit, while the texts for amounts and limits convert out of it through Shown; both
 * directions rest on InUnit. Conversion uses exact ratios, so rounding is left to the moment a
 * text is written.
 */
#include "inspection/verdicts/rule_support.h"

#include <algorithm>
#include <cstdlib>

namespace ombrix::inspection::verdicts {

namespace {

// Each unit as a multiple of its measure's base unit (µm, pascal), exactly.
struct UnitScale {
    Measure measure;
    std::string_view unit;
    int64_t numerator;
    int64_t denominator;
};

// 1 mil = 0.0254 mm = 127/5 µm. 1 psi = 4.4482216152605 N / 0.00064516 m² =
// 44482216152605 / 6451600000 Pa.
constexpr UnitScale kScales[] = {
    {Measure::Thickness, "um", 1, 1},
    {Measure::Thickness, "mils", 127, 5},
    {Measure::Pressure, "Pa", 1, 1},
    {Measure::Pressure, "MPa", 1'000'000, 1},
    {Measure::Pressure, "psi", 44'482'216'152'605, 6'451'600'000},
};

// Matches measure and unit together, so "um" asked for as a pressure finds nothing. The pointer
// leads into the static table, which lets InUnit recognise equal units by address.
const UnitScale* ScaleOf(Measure measure, std::string_view unit) {
    for (const UnitScale& s : kScales) {
        if (s.measure == measure && s.unit == unit) return &s;
    }
    return nullptr;
}

bool IsTemperatureUnit(std::string_view unit) { return unit == "C" || unit == "F"; }

// How many more decimals a number takes in `to` than in `from` to show about as much: a mil is
// 25 µm, a difference of one degree Celsius nearly two degrees Fahrenheit.
int DecimalShift(std::string_view from, std::string_view to) {
    if (from == "um" && to == "mils") return 1;
    if (from == "mils" && to == "um") return -1;
    // Pressures and temperatures end here and keep their number of decimals.
    return 0;
}

}  // namespace

// Each reading ends up either in `values` or in `without_value`, so the two add up to the number
// of readings. A `quantity` past the end of a reading's values counts as no value, not as an
// error.
QuantityValues ValuesOf(const Batch& batch, size_t quantity) {
    QuantityValues out;
    out.values.reserve(batch.readings.size());
    for (size_t i = 0; i < batch.readings.size(); ++i) {
        // Each reading is a value of its own (the model keeps them packed).
        const Reading reading = batch.readings[i];
        const std::vector<ValueText>& values = reading.values;
        std::optional<ExactNumber> value;
        if (quantity < values.size() && values[quantity]) {
            value = ExactNumber::FromText(*values[quantity]);
        }
        if (!value) {
            ++out.without_value;
            continue;
        }
        // Stores the position among all readings, which differs from the position in `values` once
        // a reading has been skipped.
        out.values.emplace_back(i, std::move(*value));
        out.decimals = std::max(out.decimals, DecimalsShown(*values[quantity]));
    }
    return out;
}

size_t QuantityIndex(const Batch& batch, std::string_view name) {
    size_t q = 0;
    while (q < batch.quantities.size() && batch.quantities[q].name != name) ++q;
    return q;
}

std::optional<ExactNumber> InUnit(const ExactNumber& value, Measure measure, std::string_view from,
                                  std::string_view to) {
    if (measure == Measure::Temperature || measure == Measure::TemperatureDifference) {
        // Tested before the equal-unit shortcut, so two equal units that are not temperatures
        // still give nothing.
        if (!IsTemperatureUnit(from) || !IsTemperatureUnit(to)) return std::nullopt;
        if (from == to) return value;
        const bool difference = measure == Measure::TemperatureDifference;
        if (to == "F") {
            const ExactNumber scaled = value * ExactNumber::Ratio(9, 5);
            return difference ? scaled : scaled + ExactNumber(32);
        }
        // The offset comes off before the scaling: 41 °F is (41 - 32) × 5/9 = 5 °C, while a
        // difference of 5.4 °F is 5.4 × 5/9 = 3 °C.
        return (difference ? value : value - ExactNumber(32)) * ExactNumber::Ratio(5, 9);
    }
    const UnitScale* source = ScaleOf(measure, from);
    const UnitScale* target = ScaleOf(measure, to);
    if (!source || !target) return std::nullopt;
    if (source == target) return value;
    // Goes to the base unit and from there to the target, whose fraction is turned over to divide:
    // 120 µm is 120 × 1/1 × 5/127, about 4.724 mils.
    return value * ExactNumber::Ratio(source->numerator, source->denominator) *
           ExactNumber::Ratio(target->denominator, target->numerator);
}

// `shown_` falls back on the member `own_`, since the argument `own` has been moved from by then.
// This needs `own_` declared before `shown_` in the class, as members are initialized in
// declaration order.
JudgedUnits::JudgedUnits(Measure measure, std::string own, std::string_view shown)
    : measure_(measure), own_(std::move(own)), shown_(shown.empty() ? own_ : std::string(shown)) {}

std::optional<ExactNumber> JudgedUnits::Limit(const RuleParameter& given) const {
    return FromUnit(given.value, given.unit.empty() ? shown_ : given.unit);
}

std::optional<ExactNumber> JudgedUnits::FromUnit(const ExactNumber& value,
                                                 std::string_view from) const {
    // Bypasses the table, so a value already in the batch's unit passes even when kScales does not
    // list that unit.
    if (from.empty() || from == own_) return value;
    return InUnit(value, measure_, from, own_);
}

ExactNumber JudgedUnits::Shown(const ExactNumber& own_value) const {
    // A unit the model names (always one of its measure's) converts; anything else shows as is.
    return InUnit(own_value, measure_, own_, shown_).value_or(own_value);
}

std::string JudgedUnits::Amount(const ExactNumber& own_value, int decimals) const {
    // Readings in whole µm get one decimal in mils; whole mils would get -1 in µm, which the lower
    // bound turns into 0.
    const int shown_decimals = std::max(0, decimals + DecimalShift(own_, shown_));
    return Shown(own_value).Fixed(shown_decimals) + " " + UnitWords(shown_);
}

std::string JudgedUnits::LimitNumber(const ExactNumber& own_value) const {
    const ExactNumber shown = Shown(own_value);
    const std::string exact = shown.Plain(6);
    // Reading the text back shows whether six decimals held the value. 100 µm is 500/127 mils,
    // which has no finite decimal form, so the shorter text is used: 3.937.
    return ExactNumber::FromText(exact) == shown ? exact : shown.Plain(4);
}

std::string JudgedUnits::LimitText(const ExactNumber& own_value) const {
    return LimitNumber(own_value) + " " + UnitWords(shown_);
}

std::string JudgedUnits::AsGiven(const RuleParameter* given) const {
    if (!given || given->unit.empty() || given->unit == shown_) return {};
    return " (" + given->value.Plain(6) + " " + UnitWords(given->unit) + " as given)";
}

std::optional<std::string> BareNumbersFinding(const RuleRequest& request,
                                              std::initializer_list<std::string_view> names,
                                              const JudgedUnits& units) {
    std::string bare;
    for (const RuleParameter& p : request.parameters) {
        // An empty unit alone does not mark a bare amount, because percentages and counts have
        // none either: pmin=80 stays out as long as `names` does not list it.
        if (!p.unit.empty() || std::find(names.begin(), names.end(), p.name) == names.end()) {
            continue;
        }
        bare += (bare.empty() ? "" : ", ") + p.name + "=" + p.text;
    }
    if (bare.empty()) return std::nullopt;
    return bare + ": no unit given, taken in " + UnitWords(units.shown()) + " (the outputs' unit)";
}

std::string UnitWords(std::string_view unit) {
    if (unit == "um") return "\u00b5m";
    if (unit == "C") return "\u00b0C";
    if (unit == "F") return "\u00b0F";
    return std::string(unit);
}

Verdict NotJudged(std::string rule, std::vector<std::pair<std::string, std::string>> parameters,
                  const std::string& why) {
    Verdict v;
    v.rule = std::move(rule);
    v.parameters = std::move(parameters);
    v.findings.push_back("not judged: " + why);
    return v;
}

std::string CountText(size_t count, std::string_view noun) {
    // The plural only adds an s, for zero too ("0 readings"), so the noun has to be a regular one
    // in the singular.
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string PercentText(size_t count, size_t total) {
    // Keeps a zero out of the denominator below. Otherwise 1 of 6 becomes 100/6, written "16.7".
    if (total == 0) return "0";
    return ExactNumber::Ratio(static_cast<int64_t>(count) * 100, static_cast<int64_t>(total))
        .Plain(1);
}

}  // namespace ombrix::inspection::verdicts
