// What the rules share: reading a quantity's values exactly, the units of a judgement (the values
// as the batch holds them, the findings in the outputs' unit, limits converted exactly between
// them), and the texts of a verdict.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inspection/export/exact_number.h"
#include "inspection/export/export_model.h"
#include "inspection/verdicts/rule_request.h"

namespace ombrix::inspection::verdicts {

// The readings of one quantity that hold a number, exactly, with their positions.
struct QuantityValues {
    std::vector<std::pair<size_t, ExactNumber>> values;  // position in the readings, value
    size_t without_value = 0;  // readings with no value, or one that is no number
    int decimals = 0;          // the most any value text shows
};

QuantityValues ValuesOf(const Batch& batch, size_t quantity);

// The position of the quantity `name` in the batch, or the number of quantities when it has none.
size_t QuantityIndex(const Batch& batch, std::string_view name);

// What a unit measures; a difference of temperatures converts without the offset of 32 °F.
enum class Measure { Thickness, Temperature, TemperatureDifference, Pressure };

// `value` of `measure` in unit `from` ("um", "mils", "C", "F", "MPa", "psi", "Pa") expressed in
// unit `to`, exactly (1 mil = 25.4 µm; °F = °C × 9/5 + 32; 1 psi = 0.45359237 kg × 9.80665 m/s²
// over (0.0254 m)²). The value unchanged for equal units; nothing when `from` and `to` are not
// both units of `measure`.
std::optional<ExactNumber> InUnit(const ExactNumber& value, Measure measure, std::string_view from,
                                  std::string_view to);

// The units of one judgement: the batch's values are in `own`, the outputs show `shown`.
class JudgedUnits {
public:
    // `shown` empty: the outputs show the batch's own unit.
    JudgedUnits(Measure measure, std::string own, std::string_view shown);

    const std::string& own() const { return own_; }
    const std::string& shown() const { return shown_; }

    // A limit of the request in the batch's own unit: from the unit it names, or, a bare number,
    // from the outputs' unit. Nothing when its unit is not one of this measure's.
    std::optional<ExactNumber> Limit(const RuleParameter& given) const;
    // A value in `from` (a limit of the document, say) in the batch's own unit.
    std::optional<ExactNumber> FromUnit(const ExactNumber& value, std::string_view from) const;
    // A value of the batch's own unit in the outputs' unit.
    ExactNumber Shown(const ExactNumber& own_value) const;

    // An amount taken from readings that show `decimals` decimals in the batch's unit, in the
    // outputs' unit with as many decimals as suit it: "338.3 µm".
    std::string Amount(const ExactNumber& own_value, int decimals) const;
    // A limit in the outputs' unit, exact where it has a short decimal form and otherwise
    // rounded to four decimals: "100 µm", "3.937 mils".
    std::string LimitText(const ExactNumber& own_value) const;
    // The number of LimitText alone: a verdict's parameter.
    std::string LimitNumber(const ExactNumber& own_value) const;
    // " (4.7 mils as given)" when `given` names another unit than the outputs'; else empty.
    std::string AsGiven(const RuleParameter* given) const;

private:
    Measure measure_;
    std::string own_;
    std::string shown_;
};

// The finding that says which unit the bare numbers of `request` (of this measure's parameters,
// `names`) were taken in: "ndft=100, max=300: no unit given, taken in µm (the outputs' unit)".
// Nothing when every such parameter names its unit.
std::optional<std::string> BareNumbersFinding(const RuleRequest& request,
                                              std::initializer_list<std::string_view> names,
                                              const JudgedUnits& units);

// "µm", "mils", "°C", "°F", "%": a unit as the findings write it.
std::string UnitWords(std::string_view unit);

// A verdict of `rule` that could not be judged, saying why.
Verdict NotJudged(std::string rule, std::vector<std::pair<std::string, std::string>> parameters,
                  const std::string& why);

// "1 reading", "3 readings".
std::string CountText(size_t count, std::string_view noun);

// "25", "16.7": count of total in percent, with one decimal where it has one.
std::string PercentText(size_t count, size_t total);

}  // namespace ombrix::inspection::verdicts
