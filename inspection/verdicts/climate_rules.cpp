// The dew-point rule of climate batches: the surface warm enough above the dew point that no
// condensation forms, and optionally the air dry enough, at every reading.
#include <algorithm>

#include "inspection/verdicts/rule_support.h"
#include "inspection/verdicts/rules.h"

namespace ombrix::inspection::verdicts {

namespace {

// The customary margin: 3 °C, which is 5.4 °F.
constexpr int64_t kMarginCelsius = 3 * kScale;
constexpr int64_t kMarginFahrenheit = 5'400'000;

std::optional<int64_t> ValueAt(const Reading& reading, size_t quantity) {
    if (quantity >= reading.values.size() || !reading.values[quantity]) return std::nullopt;
    return ScaledValue(*reading.values[quantity]);
}

}  // namespace

Verdict JudgeDewpoint(const Batch& batch, const RuleRequest& request) {
    const size_t surface = QuantityIndex(batch, "surface_temperature");
    const size_t dew = QuantityIndex(batch, "dew_point");
    const size_t difference = QuantityIndex(batch, "surface_minus_dew_point");
    const size_t humidity = QuantityIndex(batch, "relative_humidity");
    const std::string unit = surface < batch.quantities.size() ? batch.quantities[surface].unit
                                                               : std::string("C");
    const RuleParameter* given = request.Find("margin");
    const int64_t margin =
        given ? given->value : (unit == "F" ? kMarginFahrenheit : kMarginCelsius);
    const RuleParameter* rh_max = request.Find("rh-max");
    std::vector<std::pair<std::string, std::string>> parameters{{"margin", PlainText(margin)},
                                                                {"unit", unit}};
    if (rh_max) parameters.emplace_back("rh-max", PlainText(rh_max->value));

    Verdict v;
    v.rule = "dewpoint";
    v.parameters = parameters;
    size_t judged = 0, below = 0, humid = 0, without = 0, without_humidity = 0;
    std::optional<int64_t> smallest, highest;
    int decimals = 0;
    for (size_t i = 0; i < batch.readings.size(); ++i) {
        const Reading r = batch.readings[i];
        // The difference the outputs show in their own column; only where a reading lacks it,
        // the difference of the two temperatures they show.
        std::optional<int64_t> above = ValueAt(r, difference);
        if (above) {
            decimals = std::max(decimals, DecimalsOf(*r.values[difference]));
        } else if (const auto s = ValueAt(r, surface), d = ValueAt(r, dew); s && d) {
            above = *s - *d;
            decimals = std::max({decimals, DecimalsOf(*r.values[surface]),
                                 DecimalsOf(*r.values[dew])});
        }
        bool failed = false;
        if (above) {
            ++judged;
            smallest = smallest ? std::min(*smallest, *above) : *above;
            if (*above < margin) {
                ++below;
                failed = true;
            }
        } else {
            ++without;
        }
        if (rh_max) {
            if (const std::optional<int64_t> rh = ValueAt(r, humidity)) {
                highest = highest ? std::max(*highest, *rh) : *rh;
                if (*rh > rh_max->value) {
                    ++humid;
                    failed = true;
                }
            } else {
                ++without_humidity;
            }
        }
        if (failed) v.marked.push_back(i);
    }
    if (judged == 0) {
        return NotJudged("dewpoint", parameters,
                         "no reading has the surface temperature and the dew point");
    }
    const std::string of = " of " + CountText(judged, "reading");
    const std::string margin_text = PlainText(margin) + " " + UnitWords(unit);
    v.findings.push_back(
        (below == 0 ? "every reading with the surface at least " + margin_text
                    : std::to_string(below) + of + " with the surface less than " + margin_text) +
        " above the dew point (smallest difference " + DecimalText(*smallest, decimals) + " " +
        UnitWords(unit) + ")");
    if (rh_max) {
        const std::string limit = PlainText(rh_max->value) + " % relative humidity";
        v.findings.push_back(
            highest ? (humid == 0 ? "no reading above " : std::to_string(humid) + of + " above ") +
                          limit + " (highest " + PlainText(*highest) + " %)"
                    : "no reading has a relative humidity: " + limit + " not judged");
    }
    if (without > 0) {
        v.findings.push_back(CountText(without, "reading") +
                             " without the temperatures to compare, not judged");
    }
    v.passed = below == 0 && humid == 0;
    v.counts = {{"readings", static_cast<long long>(judged)},
                {"below_margin", static_cast<long long>(below)}};
    if (rh_max) {
        v.counts.emplace_back("above_rh_max", static_cast<long long>(humid));
        v.counts.emplace_back("without_humidity", static_cast<long long>(without_humidity));
    }
    v.counts.emplace_back("without_value", static_cast<long long>(without));
    return v;
}

}  // namespace ombrix::inspection::verdicts
