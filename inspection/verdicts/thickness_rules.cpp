// The thickness rules: ISO 19840's acceptance criteria, IMO PSPC's 90/10 rule, SSPC-PA 2's spots
// and areas. Every comparison is of whole millionths (exact_decimal.h): a reading exactly at a
// limit is at it.
#include <algorithm>

#include "base/number_text.h"
#include "inspection/verdicts/rule_support.h"
#include "inspection/verdicts/rules.h"

namespace ombrix::inspection::verdicts {

namespace {

// At most this many spots or areas are named in a finding; the counts hold them all.
constexpr size_t kNamedFailures = 10;

constexpr const char* kTooLarge = "the values are too large to judge";

std::string ThicknessUnit(const Batch& batch) {
    return batch.quantities.empty() ? std::string() : batch.quantities.front().unit;
}

// The NDFT of a judgement: the request's, else the batch's own. Nothing, with the reason, when
// neither gives one above zero.
std::optional<int64_t> NdftOf(const Batch& batch, const RuleRequest& request, std::string& why) {
    if (const RuleParameter* given = request.Find("ndft")) return given->value;
    const std::string rule(RuleNameText(request.rule));
    if (!batch.ndft) {
        why = "no NDFT: the batch has none; give one with --rule " + rule + ":ndft=N";
        return std::nullopt;
    }
    const std::optional<int64_t> ndft = ScaledValue(*batch.ndft);
    if (!ndft || *ndft <= 0) {
        why = "the batch's NDFT \"" + TrimmedText(*batch.ndft) +
              "\" is no thickness above 0; give one with --rule " + rule + ":ndft=N";
        return std::nullopt;
    }
    return ndft;
}

// Whether value × 100 compares with percent × limit as `less` asks; nothing on overflow.
std::optional<bool> BelowPercent(int64_t value, int64_t percent, int64_t limit) {
    const std::optional<int64_t> left = Times(value, 100);
    const std::optional<int64_t> right = Times(limit, percent);
    if (!left || !right) return std::nullopt;
    return *left < *right;
}

std::string Amount(int64_t scaled, int decimals, const std::string& unit) {
    return DecimalText(scaled, decimals) + " " + UnitWords(unit);
}

std::string Limit(int64_t scaled, const std::string& unit) {
    return PlainText(scaled) + " " + UnitWords(unit);
}

// "spot 3 (2.1 mils), spot 5 (9.0 mils), and 4 more"
std::string NamedList(const std::vector<std::string>& named, size_t total) {
    std::string text;
    for (const std::string& n : named) text += (text.empty() ? "" : ", ") + n;
    if (total > named.size()) text += ", and " + std::to_string(total - named.size()) + " more";
    return text;
}

}  // namespace

Verdict JudgeIso19840(const Batch& batch, const RuleRequest& request) {
    const std::string unit = ThicknessUnit(batch);
    std::string why;
    const std::optional<int64_t> ndft = NdftOf(batch, request, why);
    if (!ndft) return NotJudged("iso19840", {{"unit", unit}}, why);
    const RuleParameter* given_max = request.Find("max");
    const std::optional<int64_t> max = given_max ? std::optional(given_max->value) : Times(*ndft, 3);
    if (!max) return NotJudged("iso19840", {{"unit", unit}}, kTooLarge);
    std::vector<std::pair<std::string, std::string>> parameters{
        {"ndft", PlainText(*ndft)}, {"max", PlainText(*max)}, {"unit", unit}};
    const QuantityValues q = ValuesOf(batch, 0);
    if (q.values.empty()) return NotJudged("iso19840", parameters, "no reading has a value");

    Verdict v;
    v.rule = "iso19840";
    v.parameters = parameters;
    size_t below_80 = 0, band = 0, above_max = 0;
    int64_t excess = 0;  // the sum of (reading − NDFT): the mean reaches NDFT when it is ≥ 0
    for (const auto& [position, value] : q.values) {
        const std::optional<bool> low = BelowPercent(value, 80, *ndft);
        const std::optional<int64_t> sum = Plus(excess, value - *ndft);
        if (!low || !sum) return NotJudged("iso19840", parameters, kTooLarge);
        excess = *sum;
        if (*low) {
            ++below_80;
        } else if (value < *ndft) {
            ++band;
        }
        if (value > *max) ++above_max;
        if (*low || value > *max) v.marked.push_back(position);
    }
    const size_t n = q.values.size();
    const int64_t count = static_cast<int64_t>(n);
    const int64_t mean = *ndft + RoundedQuotient(excess, count);
    const bool mean_ok = excess >= 0;
    const bool band_ok = static_cast<int64_t>(band) * 100 <= 20 * count;
    const std::string of = " of " + CountText(n, "reading");
    v.findings.push_back("mean " + Amount(mean, q.decimals + 1, unit) + of +
                         (mean_ok ? ": at least NDFT " : ": below NDFT ") + Limit(*ndft, unit));
    v.findings.push_back(
        (below_80 == 0 ? "no reading" : std::to_string(below_80) + of) + " below 80 % of NDFT (" +
        Limit(*ndft * 80 / 100, unit) + ")" + (below_80 == 0 ? "" : "; none may be"));
    v.findings.push_back(std::to_string(band) + of + " from 80 % to below 100 % of NDFT (" +
                         PercentText(static_cast<long long>(band), count) + " %, at most 20 %)");
    v.findings.push_back((above_max == 0 ? "no reading" : std::to_string(above_max) + of) +
                         " above the maximum " + Limit(*max, unit) +
                         (given_max ? " (as given)" : " (3 \u00d7 NDFT, the default)"));
    if (q.without_value > 0) {
        v.findings.push_back(CountText(q.without_value, "reading") + " without a value, not judged");
    }
    v.passed = mean_ok && below_80 == 0 && band_ok && above_max == 0;
    v.counts = {{"readings", count},
                {"below_80_percent", static_cast<long long>(below_80)},
                {"from_80_to_100_percent", static_cast<long long>(band)},
                {"above_maximum", static_cast<long long>(above_max)},
                {"without_value", static_cast<long long>(q.without_value)}};
    return v;
}

Verdict JudgePspc(const Batch& batch, const RuleRequest& request) {
    const std::string unit = ThicknessUnit(batch);
    std::string why;
    const std::optional<int64_t> ndft = NdftOf(batch, request, why);
    if (!ndft) return NotJudged("pspc", {{"unit", unit}}, why);
    std::vector<std::pair<std::string, std::string>> parameters{{"ndft", PlainText(*ndft)},
                                                                {"unit", unit}};
    const QuantityValues q = ValuesOf(batch, 0);
    if (q.values.empty()) return NotJudged("pspc", parameters, "no reading has a value");

    Verdict v;
    v.rule = "pspc";
    v.parameters = parameters;
    size_t reaching = 0, below_90 = 0;
    for (const auto& [position, value] : q.values) {
        const std::optional<bool> low = BelowPercent(value, 90, *ndft);
        if (!low) return NotJudged("pspc", parameters, kTooLarge);
        if (value >= *ndft) ++reaching;
        if (*low) {
            ++below_90;
            v.marked.push_back(position);
        }
    }
    const size_t n = q.values.size();
    const int64_t count = static_cast<int64_t>(n);
    const bool ninety_ok = static_cast<int64_t>(reaching) * 100 >= 90 * count;
    const std::string of = " of " + CountText(n, "reading");
    v.findings.push_back(std::to_string(reaching) + of + " at or above NDFT " + Limit(*ndft, unit) +
                         " (" + PercentText(static_cast<long long>(reaching), count) +
                         " %, at least 90 %)");
    v.findings.push_back(
        (below_90 == 0 ? "no reading" : std::to_string(below_90) + of) + " below 90 % of NDFT (" +
        Limit(*ndft * 90 / 100, unit) + ")" + (below_90 == 0 ? "" : "; none may be"));
    if (q.without_value > 0) {
        v.findings.push_back(CountText(q.without_value, "reading") + " without a value, not judged");
    }
    v.passed = ninety_ok && below_90 == 0;
    v.counts = {{"readings", count},
                {"at_or_above_ndft", static_cast<long long>(reaching)},
                {"below_90_percent", static_cast<long long>(below_90)},
                {"without_value", static_cast<long long>(q.without_value)}};
    return v;
}

Verdict JudgePa2(const Batch& batch, const RuleRequest& request) {
    const std::string unit = ThicknessUnit(batch);
    // Each limit from the request, else from the download's PA2 settings for this batch.
    struct Setting {
        const char* parameter;
        const char* name;  // in the verdict's parameters
        ValueText PA2Limits::*field;
        std::optional<int64_t> value;
    };
    Setting limits[] = {{"min", "min", &PA2Limits::minimum, {}},
                      {"max", "max", &PA2Limits::maximum, {}},
                      {"pmin", "percent_min", &PA2Limits::percent_minimum, {}},
                      {"pmax", "percent_max", &PA2Limits::percent_maximum, {}},
                      {"spots", "spots", &PA2Limits::spots, {}},
                      {"readings", "readings", &PA2Limits::readings, {}}};
    std::string missing;
    std::vector<std::pair<std::string, std::string>> parameters;
    for (Setting& l : limits) {
        if (const RuleParameter* given = request.Find(l.parameter)) {
            l.value = given->value;
        } else if (batch.pa2 && (*batch.pa2).*l.field) {
            l.value = ScaledValue(*((*batch.pa2).*l.field));
        }
        const bool count = std::string_view(l.parameter) == "spots" ||
                           std::string_view(l.parameter) == "readings";
        const bool max = std::string_view(l.parameter) == "max";
        if (l.value && (count ? *l.value < kScale || *l.value % kScale != 0
                              : (max ? *l.value < 0 : *l.value <= 0))) {
            l.value.reset();
        }
        if (!l.value) {
            missing += (missing.empty() ? "" : ", ") + std::string(l.parameter);
        } else {
            parameters.emplace_back(l.name, PlainText(*l.value));
        }
    }
    parameters.emplace_back("unit", unit);
    if (!missing.empty()) {
        return NotJudged("pa2", parameters,
                         std::string(batch.pa2 ? "the download's PA2 settings lack " :
                                                 "the batch does not use PA2 mode; missing ") +
                             missing + " (give them with --rule pa2:" + missing + "=...)");
    }
    const int64_t min = *limits[0].value, max = *limits[1].value;
    const int64_t pmin = *limits[2].value, pmax = *limits[3].value;
    const size_t per_area = static_cast<size_t>(*limits[4].value / kScale);
    const size_t per_spot = static_cast<size_t>(*limits[5].value / kScale);
    const QuantityValues q = ValuesOf(batch, 0);
    const size_t spots = q.values.size() / per_spot;
    if (spots == 0) {
        return NotJudged("pa2", parameters,
                         CountText(q.values.size(), "reading") + " with a value, fewer than a spot's " +
                             std::to_string(per_spot));
    }
    // The spot band's ends, in millionths × 100 × kScale, so that a spot's sum compares with them
    // exactly: sum × 100 × kScale against limit × percent × readings per spot.
    const int64_t readings_in_spot = static_cast<int64_t>(per_spot);
    const std::optional<int64_t> low_band = Times(min, pmin);
    const std::optional<int64_t> high_band = Times(max, pmax);
    if (!low_band || !high_band) return NotJudged("pa2", parameters, kTooLarge);
    const std::optional<int64_t> low_end = Times(*low_band, readings_in_spot);
    const std::optional<int64_t> high_end = Times(*high_band, readings_in_spot);
    if (!low_end || !high_end) return NotJudged("pa2", parameters, kTooLarge);

    Verdict v;
    v.rule = "pa2";
    v.parameters = parameters;
    const size_t areas = spots / per_area;
    v.findings.push_back(CountText(spots * per_spot, "reading") + " in " +
                         CountText(spots, "spot") + " of " + std::to_string(per_spot) + " and " +
                         CountText(areas, "area") + " of " + std::to_string(per_area) +
                         " spots, grouped in the order taken (a gauge in PA2 mode stores a spot's "
                         "readings one after another)");
    const int decimals = q.decimals + 1;
    std::vector<int64_t> spot_sums(spots, 0);
    std::vector<std::string> named;
    size_t spots_outside = 0;
    for (size_t s = 0; s < spots; ++s) {
        int64_t sum = 0;
        for (size_t r = 0; r < per_spot; ++r) {
            const std::optional<int64_t> next = Plus(sum, q.values[s * per_spot + r].second);
            if (!next) return NotJudged("pa2", parameters, kTooLarge);
            sum = *next;
        }
        spot_sums[s] = sum;
        const std::optional<int64_t> scaled = Times(sum, 100 * kScale);
        if (!scaled) return NotJudged("pa2", parameters, kTooLarge);
        const bool outside = *scaled < *low_end || (max > 0 && *scaled > *high_end);
        if (!outside) continue;
        ++spots_outside;
        for (size_t r = 0; r < per_spot; ++r) v.marked.push_back(q.values[s * per_spot + r].first);
        if (named.size() < kNamedFailures) {
            named.push_back("spot " + std::to_string(s + 1) + " (" +
                            Amount(RoundedQuotient(sum, readings_in_spot), decimals, unit) + ")");
        }
    }
    const std::string band_low = PlainText(RoundedQuotient(*low_band, 100 * kScale));
    const std::string band =
        max > 0 ? band_low + " to " + Limit(RoundedQuotient(*high_band, 100 * kScale), unit) + " (" +
                      PlainText(pmin) + " % of " + PlainText(min) + ", " + PlainText(pmax) +
                      " % of " + Limit(max, unit) + ")"
                : "at least " + Limit(RoundedQuotient(*low_band, 100 * kScale), unit) + " (" +
                      PlainText(pmin) + " % of " + Limit(min, unit) + "; no maximum)";
    v.findings.push_back(spots_outside == 0
                             ? "every spot mean " + std::string(max > 0 ? "within " : "") + band
                             : std::to_string(spots_outside) + " of " + CountText(spots, "spot") +
                                   " with a mean outside " + band + ": " +
                                   NamedList(named, spots_outside));
    named.clear();
    size_t areas_outside = 0;
    const int64_t spots_in_area = static_cast<int64_t>(per_area);
    for (size_t a = 0; a < areas; ++a) {
        int64_t sum = 0;
        for (size_t s = 0; s < per_area; ++s) {
            const std::optional<int64_t> next = Plus(sum, spot_sums[a * per_area + s]);
            if (!next) return NotJudged("pa2", parameters, kTooLarge);
            sum = *next;
        }
        // The area's mean (of its spots' means, all of one size) against its limits.
        const std::optional<int64_t> low = Times(min, spots_in_area * readings_in_spot);
        const std::optional<int64_t> high = Times(max, spots_in_area * readings_in_spot);
        if (!low || !high) return NotJudged("pa2", parameters, kTooLarge);
        if (sum >= *low && (max == 0 || sum <= *high)) continue;
        ++areas_outside;
        if (named.size() < kNamedFailures) {
            named.push_back("area " + std::to_string(a + 1) + " (" +
                            Amount(RoundedQuotient(sum, spots_in_area * readings_in_spot),
                                   decimals, unit) +
                            ")");
        }
    }
    const std::string range = max > 0 ? PlainText(min) + " to " + Limit(max, unit)
                                      : "at least " + Limit(min, unit);
    if (areas == 0) {
        v.findings.push_back("no complete area: " + CountText(spots, "spot") + ", an area has " +
                             std::to_string(per_area) + "; no area mean judged");
    } else {
        v.findings.push_back(areas_outside == 0
                                 ? "every area mean " + std::string(max > 0 ? "within " : "") + range
                                 : std::to_string(areas_outside) + " of " +
                                       CountText(areas, "area") + " with a mean outside " + range +
                                       ": " + NamedList(named, areas_outside));
    }
    const size_t left_readings = q.values.size() - spots * per_spot;
    const size_t left_spots = spots - areas * per_area;
    if (left_readings > 0) {
        v.findings.push_back("last spot incomplete: " + std::to_string(left_readings) + " of " +
                             std::to_string(per_spot) + " readings, not judged");
    }
    if (left_spots > 0 && areas > 0) {
        v.findings.push_back("last area incomplete: " + std::to_string(left_spots) + " of " +
                             std::to_string(per_area) +
                             " spots; its spots are judged, its mean is not");
    }
    if (q.without_value > 0) {
        v.findings.push_back(CountText(q.without_value, "reading") + " without a value, left out");
    }
    v.passed = spots_outside == 0 && areas_outside == 0;
    v.counts = {{"readings", static_cast<long long>(q.values.size())},
                {"spots", static_cast<long long>(spots)},
                {"spots_outside", static_cast<long long>(spots_outside)},
                {"areas", static_cast<long long>(areas)},
                {"areas_outside", static_cast<long long>(areas_outside)},
                {"incomplete_spot_readings", static_cast<long long>(left_readings)},
                {"incomplete_area_spots", static_cast<long long>(left_spots)},
                {"without_value", static_cast<long long>(q.without_value)}};
    return v;
}

}  // namespace ombrix::inspection::verdicts
