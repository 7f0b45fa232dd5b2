// The dew-point rule of climate batches: the surface warm enough above the dew point that no
// condensation forms, and optionally the air dry enough, at every reading.
#include <algorithm>

#include "inspection/verdicts/rule_support.h"
#include "inspection/verdicts/rules.h"

namespace ombrix::inspection::verdicts {

namespace {

// The customary margin: 3 °C (5.4 °F).
constexpr int64_t kMarginCelsius = 3;

// Empty for a quantity the reading does not reach, for a value that was not recorded and for text
// that is no number, so callers can pass an index without checking it first.
std::optional<ExactNumber> ValueAt(const Reading& reading, size_t quantity) {
    if (quantity >= reading.values.size() || !reading.values[quantity]) return std::nullopt;
    return ExactNumber::FromText(*reading.values[quantity]);
}

}  // namespace

// Judges each reading by how far its surface lies above the dew point and, when rh-max is given,
// by its humidity as well. The two checks are independent: a reading without temperatures can
// still fail on humidity. `shown` is the unit the findings and parameters are told in, which may
// differ from the batch's own.
Verdict JudgeDewpoint(const Batch& batch, const RuleRequest& request, std::string_view shown) {
    const size_t surface = QuantityIndex(batch, "surface_temperature");
    const size_t dew = QuantityIndex(batch, "dew_point");
    const size_t difference = QuantityIndex(batch, "surface_minus_dew_point");
    const size_t humidity = QuantityIndex(batch, "relative_humidity");
    // The batch's own unit is read from its surface temperature; a batch without that quantity is
    // taken to be in Celsius.
    const JudgedUnits units(Measure::TemperatureDifference,
                            surface < batch.quantities.size() ? batch.quantities[surface].unit
                                                              : std::string("C"),
                            shown);
    const RuleParameter* given = request.Find("margin");
    // The margin is a difference, so its conversion scales by 9/5 and adds no 32: the default 3 °C
    // is 5.4 °F, not 37.4 °F.
    const std::optional<ExactNumber> margin =
        given ? units.Limit(*given) : units.FromUnit(ExactNumber(kMarginCelsius), "C");
    const RuleParameter* rh_max = request.Find("rh-max");
    if (!margin) {
        return NotJudged("dewpoint", {{"unit", units.shown()}},
                         "the margin cannot be compared with temperatures in " +
                             UnitWords(units.own()));
    }
    std::vector<std::pair<std::string, std::string>> parameters{
        {"margin", units.LimitNumber(*margin)}, {"unit", units.shown()}};
    // Listed only when it was asked for. A relative humidity is a percentage, so it takes no part
    // in the unit conversion.
    if (rh_max) parameters.emplace_back("rh-max", rh_max->value.Plain());

    Verdict v;
    v.rule = "dewpoint";
    v.parameters = parameters;
    size_t judged = 0, below = 0, humid = 0, without = 0, without_humidity = 0;
    std::optional<ExactNumber> smallest, highest;
    int decimals = 0;
    for (size_t i = 0; i < batch.readings.size(); ++i) {
        const Reading r = batch.readings[i];
        // The difference the outputs show in their own column; only where a reading lacks it,
        // the difference of the two temperatures they show.
        std::optional<ExactNumber> above = ValueAt(r, difference);
        // The dereference is sound because ValueAt has just found a value at this index.
        if (above) {
            decimals = std::max(decimals, DecimalsShown(*r.values[difference]));
        } else if (const auto s = ValueAt(r, surface), d = ValueAt(r, dew); s && d) {
            // A surface of 18.4 and a dew point of 15.9 give 2.5, less than a margin of 3 in the
            // same unit, so the reading fails.
            above = *s - *d;
            decimals = std::max({decimals, DecimalsShown(*r.values[surface]),
                                 DecimalsShown(*r.values[dew])});
        }
        // One flag for both checks, so a reading that is too cold and too humid is marked once,
        // though it counts in both `below` and `humid`.
        bool failed = false;
        if (above) {
            ++judged;
            if (!smallest || *above < *smallest) smallest = *above;
            if (*above < *margin) {
                ++below;
                failed = true;
            }
        } else {
            ++without;
        }
        if (rh_max) {
            if (const std::optional<ExactNumber> rh = ValueAt(r, humidity)) {
                if (!highest || *rh > *highest) highest = *rh;
                // Strictly above: a humidity equal to the maximum passes, just as a difference
                // equal to the margin does.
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
    // The rule rests on the temperatures: without any difference the whole verdict is NotJudged,
    // whatever the humidities said. Past this point `smallest` is set.
    if (judged == 0) {
        return NotJudged("dewpoint", parameters,
                         "no reading has the surface temperature and the dew point");
    }
    const std::string of = " of " + CountText(judged, "reading");
    const std::string margin_text = units.LimitText(*margin) + units.AsGiven(given);
    v.findings.push_back(
        (below == 0 ? "every reading with the surface at least " + margin_text
                    : std::to_string(below) + of + " with the surface less than " + margin_text) +
        " above the dew point (smallest difference " + units.Amount(*smallest, decimals) + ")");
    if (rh_max) {
        const std::string limit = rh_max->value.Plain() + " % relative humidity";
        // `highest` is empty when no reading had a humidity; the finding then says the limit was
        // not judged rather than that nothing exceeded it.
        v.findings.push_back(
            highest ? (humid == 0 ? "no reading above " : std::to_string(humid) + of + " above ") +
                          limit + " (highest " + highest->Plain() + " %)"
                    : "no reading has a relative humidity: " + limit + " not judged");
    }
    if (without > 0) {
        v.findings.push_back(CountText(without, "reading") +
                             " without the temperatures to compare, not judged");
    }
    if (const std::optional<std::string> f = BareNumbersFinding(request, {"margin"}, units)) {
        v.findings.push_back(*f);
    }
    // Missing values do not fail the batch; they are told in the findings or the counts.
    v.passed = below == 0 && humid == 0;
    // "readings" holds only those with a difference; together with "without_value" it adds up to
    // the whole batch.
    v.counts = {{"readings", static_cast<long long>(judged)},
                {"below_margin", static_cast<long long>(below)}};
    // These counts are left out when no limit was given, so a zero means the humidity was checked
    // for, not that nobody asked.
    if (rh_max) {
        v.counts.emplace_back("above_rh_max", static_cast<long long>(humid));
        v.counts.emplace_back("without_humidity", static_cast<long long>(without_humidity));
    }
    v.counts.emplace_back("without_value", static_cast<long long>(without));
    return v;
}

}  // namespace ombrix::inspection::verdicts
