// The thickness rules: ISO 19840's acceptance criteria, IMO PSPC's 90/10 rule, SSPC-PA 2's spots
// and areas. Readings are judged exactly as the batch holds them, in its own unit; a limit in
// another unit is converted exactly into it, and the findings are written in the outputs' unit.
#include <algorithm>
#include <cstdint>

#include "base/number_text.h"
#include "inspection/verdicts/rule_support.h"
#include "inspection/verdicts/rules.h"

namespace ombrix::inspection::verdicts {

namespace {

// At most this many spots or areas are named in a finding; the counts hold them all.
constexpr size_t kNamedFailures = 10;

// ISO 19840 applies to nominal dry-film thicknesses from 40 µm (its scope).
constexpr int64_t kIso19840LeastNdftMicrons = 40;

// The unit comes from the batch's first quantity, the same index 0 that the judges below pass to
// ValuesOf. A batch without quantities gives an empty unit instead of reading the front of an
// empty list.
std::string ThicknessUnit(const Batch& batch) {
    return batch.quantities.empty() ? std::string() : batch.quantities.front().unit;
}

// A limit of the request in the batch's unit; `why` says what is wrong when there is none.
std::optional<ExactNumber> RequestLimit(const RuleParameter& given, const JudgedUnits& units,
                                        std::string& why) {
    // `why` is written only on failure, so a caller can pass one string through several limits and
    // return it with the first that fails. The text quotes the parameter as it was given, not a
    // converted value.
    std::optional<ExactNumber> value = units.Limit(given);
    if (!value) {
        why = given.name + "=" + given.text + " cannot be compared with readings in " +
              UnitWords(units.own());
    }
    return value;
}

// The NDFT of a judgement, in the batch's unit: the request's, else the batch's own. Nothing, with
// the reason, when neither gives one above zero.
std::optional<ExactNumber> NdftOf(const Batch& batch, const RuleRequest& request,
                                  const JudgedUnits& units, std::string& why) {
    // A request's NDFT decides alone: if it cannot be converted, the result is empty and the
    // batch's own NDFT is not tried instead.
    if (const RuleParameter* given = request.Find("ndft")) return RequestLimit(*given, units, why);
    const std::string rule(RuleNameText(request.rule));
    if (!batch.ndft) {
        why = "no NDFT: the batch has none; give one with --rule " + rule + ":ndft=N";
        return std::nullopt;
    }
    const std::optional<ExactNumber> ndft = ExactNumber::FromText(*batch.ndft);
    // Text that does not parse and a thickness of zero or less end the same way. A zero NDFT would
    // turn each percentage of it into zero, and readings of 0 would then pass.
    if (!ndft || ndft->Sign() <= 0) {
        why = "the batch's NDFT \"" + TrimmedText(*batch.ndft) +
              "\" is no thickness above 0; give one with --rule " + rule + ":ndft=N";
        return std::nullopt;
    }
    // No conversion happens here: the batch's NDFT is taken to be in the batch's own unit already.
    return ndft;
}

// "spot 3 (2.1 mils), spot 5 (9.0 mils), and 4 more"
std::string NamedList(const std::vector<std::string>& named, size_t total) {
    // `total` counts the failures, while `named` may have been cut at kNamedFailures. With 12
    // failures and 10 names the text ends in ", and 2 more"; with equal numbers nothing is
    // appended.
    std::string text;
    for (const std::string& n : named) text += (text.empty() ? "" : ", ") + n;
    if (total > named.size()) text += ", and " + std::to_string(total - named.size()) + " more";
    return text;
}

// Adds a finding only when BareNumbersFinding returns one for the parameters in `names`; otherwise
// the verdict stays as it was. The judges call it last, so its sentence follows the results.
void AddBareNumbers(Verdict& v, const RuleRequest& request,
                    std::initializer_list<std::string_view> names, const JudgedUnits& units) {
    if (const std::optional<std::string> f = BareNumbersFinding(request, names, units)) {
        v.findings.push_back(*f);
    }
}

}  // namespace

// Limits are settled first, and the first one that cannot be had returns NotJudged with its
// reason. One pass over the readings then collects the sum and three counts, from which the four
// criteria are decided. With an NDFT of 100 and no other parameters, the mean must reach 100, no
// reading may lie under 80 or over 300, and at most 20 % may lie from 80 to below 100.
Verdict JudgeIso19840(const Batch& batch, const RuleRequest& request, std::string_view shown) {
    const JudgedUnits units(Measure::Thickness, ThicknessUnit(batch), shown);
    const std::string& unit = units.shown();
    std::string why;
    const std::optional<ExactNumber> ndft = NdftOf(batch, request, units, why);
    if (!ndft) return NotJudged("iso19840", {{"unit", unit}}, why);
    const RuleParameter* given_max = request.Find("max");
    // Without a given maximum this is three times the NDFT, so 300 for an NDFT of 100. Both are in
    // the batch's unit, so the product needs no conversion.
    const std::optional<ExactNumber> max =
        given_max ? RequestLimit(*given_max, units, why) : std::optional(*ndft * ExactNumber(3));
    if (!max) return NotJudged("iso19840", {{"unit", unit}}, why);
    const RuleParameter* given_correction = request.Find("correction");
    // A correction of 0 leaves the readings unchanged. Whether one was given is asked of the
    // pointer, not of the value, so a given 0 is still reported as given.
    const std::optional<ExactNumber> correction =
        given_correction ? RequestLimit(*given_correction, units, why)
                         : std::optional(ExactNumber(0));
    if (!correction) return NotJudged("iso19840", {{"unit", unit}}, why);
    // From here on a NotJudged result can show the limits it was based on; the earlier returns
    // know only the unit.
    std::vector<std::pair<std::string, std::string>> parameters{
        {"ndft", units.LimitNumber(*ndft)}, {"max", units.LimitNumber(*max)}};
    if (given_correction) parameters.emplace_back("correction", units.LimitNumber(*correction));
    parameters.emplace_back("unit", unit);

    // The standard's scope: a thinner nominal film is not judged by it.
    const ExactNumber ndft_microns =
        InUnit(*ndft, Measure::Thickness, units.own(), "um").value_or(*ndft);
    if (ndft_microns < ExactNumber(kIso19840LeastNdftMicrons)) {
        return NotJudged("iso19840", parameters,
                         "outside ISO 19840's scope (NDFT below 40 \u00b5m)");
    }
    // A maximum equal to the NDFT is accepted. One below it would leave no mean that satisfies
    // both limits.
    if (*max < *ndft) {
        return NotJudged("iso19840", parameters,
                         "the maximum " + units.LimitText(*max) + " is below NDFT " +
                             units.LimitText(*ndft));
    }
    const QuantityValues q = ValuesOf(batch, 0);
    // This return also protects the division by the number of readings further down.
    if (q.values.empty()) return NotJudged("iso19840", parameters, "no reading has a value");

    Verdict v;
    v.rule = "iso19840";
    v.parameters = parameters;
    // Four fifths is held as an exact ratio, so a reading of exactly 80 against an NDFT of 100 is
    // not pushed below the limit by rounding.
    const ExactNumber eighty = *ndft * ExactNumber::Ratio(4, 5);
    size_t below_80 = 0, band = 0, above_max = 0;
    ExactNumber sum;
    for (const auto& [position, reading] : q.values) {
        // The correction comes off before anything else, so it affects the mean, both lower counts
        // and the maximum alike. A reading of 110 with a correction of 25 is judged as 85.
        const ExactNumber value = reading - *correction;
        sum += value;
        const bool low = value < eighty;
        // The two counts never share a reading. With an NDFT of 100, 79 goes into below_80, 80 and
        // 99 go into band, and 100 goes into neither.
        if (low) {
            ++below_80;
        } else if (value < *ndft) {
            ++band;
        }
        const bool high = value > *max;
        if (high) ++above_max;
        // Only readings that break a limit by themselves are marked. Those in the band are merely
        // counted, because a fifth of the readings may be there.
        if (low || high) v.marked.push_back(position);
    }
    const size_t n = q.values.size();
    const ExactNumber mean = sum / ExactNumber(static_cast<int64_t>(n));
    const bool mean_ok = mean >= *ndft;
    // Multiplying both sides keeps the share in whole numbers, apart from the rounded percentage
    // in the findings. For 10 readings, 2 in the band give 200 <= 200 and pass; 3 give 300 and
    // fail.
    const bool band_ok = band * 100 <= 20 * n;
    const std::string of = " of " + CountText(n, "reading");
    // The mean is written with one decimal more than q.decimals. This affects the text alone, as
    // mean_ok was decided on the exact value.
    v.findings.push_back("mean " + units.Amount(mean, q.decimals + 1) + of +
                         (mean_ok ? ": at least NDFT " : ": below NDFT ") +
                         units.LimitText(*ndft) + units.AsGiven(request.Find("ndft")));
    v.findings.push_back(
        (below_80 == 0 ? "no reading" : std::to_string(below_80) + of) + " below 80 % of NDFT (" +
        units.LimitText(eighty) + ")" + (below_80 == 0 ? "" : "; none may be"));
    v.findings.push_back(std::to_string(band) + of + " from 80 % to below 100 % of NDFT (" +
                         PercentText(band, n) + " %, at most 20 %)");
    // The closing words tell three cases apart: the default of three times the NDFT, a given
    // maximum for which AsGiven has nothing to add, and one for which AsGiven supplies its own
    // words.
    v.findings.push_back((above_max == 0 ? "no reading" : std::to_string(above_max) + of) +
                         " above the maximum " + units.LimitText(*max) +
                         (!given_max ? std::string(" (3 \u00d7 NDFT, the default)")
                          : units.AsGiven(given_max).empty() ? std::string(" (as given)")
                                                             : units.AsGiven(given_max)));
    v.findings.push_back(given_correction
                             ? "every reading less " + units.LimitText(*correction) +
                                   " for the surface's roughness before judging (as given)"
                             : "no correction for the surface's roughness applied (give one "
                               "with --rule iso19840:correction=N)");
    // These readings are not part of n, so they change neither the mean nor the percentages; the
    // finding keeps them from going unnoticed.
    if (q.without_value > 0) {
        v.findings.push_back(CountText(q.without_value, "reading") + " without a value, not judged");
    }
    AddBareNumbers(v, request, {"ndft", "max", "correction"}, units);
    // Setting `passed` is what makes this a judged verdict, as TallyVerdicts counts an empty one
    // as not judged.
    v.passed = mean_ok && below_80 == 0 && band_ok && above_max == 0;
    v.counts = {{"readings", static_cast<long long>(n)},
                {"below_80_percent", static_cast<long long>(below_80)},
                {"from_80_to_100_percent", static_cast<long long>(band)},
                {"above_maximum", static_cast<long long>(above_max)},
                {"without_value", static_cast<long long>(q.without_value)}};
    return v;
}

// Two conditions decide: at least 90 % of the readings reach the NDFT, and none lies below 90 % of
// it. With an NDFT of 320, a reading of 300 is tolerated as part of the remaining tenth, while one
// of 287 fails the batch because it is under 288. There is no maximum here and no correction for
// roughness.
Verdict JudgePspc(const Batch& batch, const RuleRequest& request, std::string_view shown) {
    const JudgedUnits units(Measure::Thickness, ThicknessUnit(batch), shown);
    const std::string& unit = units.shown();
    std::string why;
    const std::optional<ExactNumber> ndft = NdftOf(batch, request, units, why);
    if (!ndft) return NotJudged("pspc", {{"unit", unit}}, why);
    std::vector<std::pair<std::string, std::string>> parameters{{"ndft", units.LimitNumber(*ndft)},
                                                                {"unit", unit}};
    const QuantityValues q = ValuesOf(batch, 0);
    if (q.values.empty()) return NotJudged("pspc", parameters, "no reading has a value");

    Verdict v;
    v.rule = "pspc";
    v.parameters = parameters;
    const ExactNumber ninety = *ndft * ExactNumber::Ratio(9, 10);
    // These counts do not add up to the number of readings: one from 90 % to below 100 % of the
    // NDFT is in neither, and shows only by lowering the share that reaches it.
    size_t reaching = 0, below_90 = 0;
    for (const auto& [position, value] : q.values) {
        if (value >= *ndft) ++reaching;
        if (value < ninety) {
            ++below_90;
            v.marked.push_back(position);
        }
    }
    const size_t n = q.values.size();
    // The share is compared in whole numbers, so the boundary is exact. Of 20 readings, 18
    // reaching the NDFT give 1800 >= 1800 and pass; 17 give 1700 and fail.
    const bool ninety_ok = reaching * 100 >= 90 * n;
    const std::string of = " of " + CountText(n, "reading");
    v.findings.push_back(std::to_string(reaching) + of + " at or above NDFT " +
                         units.LimitText(*ndft) + units.AsGiven(request.Find("ndft")) + " (" +
                         PercentText(reaching, n) + " %, at least 90 %)");
    v.findings.push_back(
        (below_90 == 0 ? "no reading" : std::to_string(below_90) + of) + " below 90 % of NDFT (" +
        units.LimitText(ninety) + ")" + (below_90 == 0 ? "" : "; none may be"));
    if (q.without_value > 0) {
        v.findings.push_back(CountText(q.without_value, "reading") + " without a value, not judged");
    }
    AddBareNumbers(v, request, {"ndft"}, units);
    v.passed = ninety_ok && below_90 == 0;
    v.counts = {{"readings", static_cast<long long>(n)},
                {"at_or_above_ndft", static_cast<long long>(reaching)},
                {"below_90_percent", static_cast<long long>(below_90)},
                {"without_value", static_cast<long long>(q.without_value)}};
    return v;
}

// The six settings are resolved through one table, and the readings are then cut into consecutive
// spots and the spots into consecutive areas. Spot means are tested against limits widened by
// percentages, area means against the plain minimum and maximum. Both tests must hold, but groups
// left incomplete at the end do not fail the batch.
Verdict JudgePa2(const Batch& batch, const RuleRequest& request, std::string_view shown) {
    const JudgedUnits units(Measure::Thickness, ThicknessUnit(batch), shown);
    const std::string& unit = units.shown();
    // Each limit from the request, else from the download's PA2 settings for this batch.
    enum class Kind { Thickness, ThicknessOrNone, Percent, Count };
    // `parameter` is the name looked up in the request and listed when missing, and `field` picks
    // the matching member of PA2Limits. `kind` decides whether the value is converted between
    // units and which range it must be in. `value` stays empty until a usable number is found.
    struct Setting {
        const char* parameter;
        const char* name;  // in the verdict's parameters
        ValueText PA2Limits::*field;
        Kind kind;
        std::optional<ExactNumber> value;  // a thickness in the batch's unit
    };
    // The order is fixed: the code after the loop reads these entries by index, from 0 for the
    // minimum to 5 for the readings in a spot.
    Setting limits[] = {{"min", "min", &PA2Limits::minimum, Kind::Thickness, {}},
                        {"max", "max", &PA2Limits::maximum, Kind::ThicknessOrNone, {}},
                        {"pmin", "percent_min", &PA2Limits::percent_minimum, Kind::Percent, {}},
                        {"pmax", "percent_max", &PA2Limits::percent_maximum, Kind::Percent, {}},
                        {"spots", "spots", &PA2Limits::spots, Kind::Count, {}},
                        {"readings", "readings", &PA2Limits::readings, Kind::Count, {}}};
    std::string missing;
    std::vector<std::pair<std::string, std::string>> parameters;
    for (Setting& l : limits) {
        const bool thickness = l.kind == Kind::Thickness || l.kind == Kind::ThicknessOrNone;
        // Each setting is looked up separately, so a request may replace just one and leave the
        // others to the download. Percentages and counts are taken as they are; only thicknesses
        // are converted.
        if (const RuleParameter* given = request.Find(l.parameter)) {
            l.value = thickness ? units.Limit(*given) : std::optional(given->value);
        } else if (batch.pa2 && (*batch.pa2).*l.field) {
            l.value = ExactNumber::FromText(*((*batch.pa2).*l.field));
            // The download's limits are in its own unit, which a batch may not share.
            if (l.value && thickness) l.value = units.FromUnit(*l.value, batch.pa2->unit);
        }
        if (l.value) {
            // Zero is valid for the maximum alone, where it means that there is none. A count must
            // also be whole, so 2.5 readings in a spot is refused.
            const int sign = l.value->Sign();
            const bool fits = l.kind == Kind::Count ? sign > 0 && l.value->IsWhole()
                                                    : (l.kind == Kind::ThicknessOrNone ? sign >= 0
                                                                                       : sign > 0);
            if (!fits) l.value.reset();
        }
        // A value that is absent, cannot be converted or is out of range ends up here alike. The
        // loop goes on after it, so the reason names all such settings at once instead of the
        // first.
        if (!l.value) {
            missing += (missing.empty() ? "" : ", ") + std::string(l.parameter);
        } else {
            parameters.emplace_back(l.name, thickness ? units.LimitNumber(*l.value)
                                                      : l.value->Plain());
        }
    }
    parameters.emplace_back("unit", unit);
    if (!missing.empty()) {
        return NotJudged("pa2", parameters,
                         std::string(batch.pa2 ? "the download's PA2 settings lack " :
                                                 "the batch does not use PA2 mode; missing ") +
                             missing + " (give them with --rule pa2:" + missing + "=...)");
    }
    // Each value is present from here on, since an empty `missing` means that the loop kept one
    // for every entry.
    const ExactNumber min = *limits[0].value, max = *limits[1].value;
    const ExactNumber pmin = *limits[2].value, pmax = *limits[3].value;
    // A count beyond a word is more than any batch holds: no spot or area is complete.
    const auto whole = [](const ExactNumber& n) {
        return static_cast<size_t>(n.WholeValue().value_or(INT64_MAX));
    };
    const size_t per_area = whole(*limits[4].value);
    const size_t per_spot = whole(*limits[5].value);
    const QuantityValues q = ValuesOf(batch, 0);
    // The division drops an incomplete last spot: 17 readings at 3 to a spot make 5 spots, with 2
    // readings left over.
    const size_t spots = per_spot == 0 ? 0 : q.values.size() / per_spot;
    if (spots == 0) {
        return NotJudged("pa2", parameters,
                         CountText(q.values.size(), "reading") + " with a value, fewer than a spot's " +
                             std::to_string(per_spot));
    }
    // A spot's mean against its band: at least pmin % of the minimum, at most pmax % of the
    // maximum (none when the maximum is 0).
    const ExactNumber hundred(100);
    // With a minimum of 100 at 80 % and a maximum of 150 at 120 %, a spot's mean may lie from 80
    // to 180, both ends included.
    const ExactNumber low_band = min * pmin / hundred;
    const ExactNumber high_band = max * pmax / hundred;
    // With a maximum of 0 the upper band is 0 too, so each comparison with either must ask has_max
    // first; otherwise any positive mean would be outside.
    const bool has_max = max.Sign() > 0;

    Verdict v;
    v.rule = "pa2";
    v.parameters = parameters;
    // This may be 0 when there are fewer spots than an area needs; the spots are judged all the
    // same.
    const size_t areas = spots / per_area;
    v.findings.push_back(CountText(spots * per_spot, "reading") + " in " +
                         CountText(spots, "spot") + " of " + std::to_string(per_spot) + " and " +
                         CountText(areas, "area") + " of " + std::to_string(per_area) +
                         " spots, grouped in the order taken (a gauge in PA2 mode stores a spot's "
                         "readings one after another)");
    const int decimals = q.decimals + 1;
    const ExactNumber readings_in_spot(static_cast<int64_t>(per_spot));
    // The exact means are kept, not the rounded ones of the findings, because the area loop
    // averages them again.
    std::vector<ExactNumber> spot_means(spots);
    std::vector<std::string> named;
    size_t spots_outside = 0;
    for (size_t s = 0; s < spots; ++s) {
        ExactNumber sum;
        // Spot s covers the values from s * per_spot on: with 3 readings to a spot, the third spot
        // (s = 2) takes the values at 6, 7 and 8.
        for (size_t r = 0; r < per_spot; ++r) sum += q.values[s * per_spot + r].second;
        spot_means[s] = sum / readings_in_spot;
        const bool outside = spot_means[s] < low_band || (has_max && spot_means[s] > high_band);
        if (!outside) continue;
        ++spots_outside;
        // The mean is what failed, so all readings of the spot are marked, even those within the
        // limits by themselves. Marking and counting go on after the list of names is full.
        for (size_t r = 0; r < per_spot; ++r) v.marked.push_back(q.values[s * per_spot + r].first);
        if (named.size() < kNamedFailures) {
            named.push_back("spot " + std::to_string(s + 1) + " (" +
                            units.Amount(spot_means[s], decimals) + ")");
        }
    }
    // The same text serves both outcomes below, and shows the percentages beside the result so
    // that a reader can retrace the band.
    const std::string band =
        has_max ? units.LimitNumber(low_band) + " to " + units.LimitText(high_band) + " (" +
                      pmin.Plain() + " % of " + units.LimitNumber(min) + ", " + pmax.Plain() +
                      " % of " + units.LimitText(max) + ")"
                : "at least " + units.LimitText(low_band) + " (" + pmin.Plain() + " % of " +
                      units.LimitText(min) + "; no maximum)";
    v.findings.push_back(spots_outside == 0
                             ? "every spot mean " + std::string(has_max ? "within " : "") + band
                             : std::to_string(spots_outside) + " of " + CountText(spots, "spot") +
                                   " with a mean outside " + band + ": " +
                                   NamedList(named, spots_outside));
    // The list is reused for the areas and must be emptied first, or failed spots would be named
    // among them.
    named.clear();
    size_t areas_outside = 0;
    const ExactNumber spots_in_area(static_cast<int64_t>(per_area));
    for (size_t a = 0; a < areas; ++a) {
        ExactNumber sum;
        for (size_t s = 0; s < per_area; ++s) sum += spot_means[a * per_area + s];
        // The area's mean, of its spots' means, against its limits.
        const ExactNumber mean = sum / spots_in_area;
        // The percentages do not apply here. With a minimum of 100 at 80 %, a mean of 85 is good
        // enough for a spot but not for an area. A failing area is counted and named but marks no
        // readings.
        if (mean >= min && (!has_max || mean <= max)) continue;
        ++areas_outside;
        if (named.size() < kNamedFailures) {
            named.push_back("area " + std::to_string(a + 1) + " (" + units.Amount(mean, decimals) +
                            ")");
        }
    }
    const std::string range = has_max ? units.LimitNumber(min) + " to " + units.LimitText(max)
                                      : "at least " + units.LimitText(min);
    // Without a complete area areas_outside stays 0, and the spots alone decide the verdict.
    if (areas == 0) {
        v.findings.push_back("no complete area: " + CountText(spots, "spot") + ", an area has " +
                             std::to_string(per_area) + "; no area mean judged");
    } else {
        v.findings.push_back(areas_outside == 0
                                 ? "every area mean " + std::string(has_max ? "within " : "") + range
                                 : std::to_string(areas_outside) + " of " +
                                       CountText(areas, "area") + " with a mean outside " + range +
                                       ": " + NamedList(named, areas_outside));
    }
    // With 3 readings to a spot and 5 spots to an area, 20 readings make 6 spots and 1 area, which
    // leaves 2 readings and 1 spot over.
    const size_t left_readings = q.values.size() - spots * per_spot;
    const size_t left_spots = spots - areas * per_area;
    if (left_readings > 0) {
        v.findings.push_back("last spot incomplete: " + std::to_string(left_readings) + " of " +
                             std::to_string(per_spot) + " readings, not judged");
    }
    // When there is no complete area, the finding above has already given the number of spots, so
    // this one is skipped.
    if (left_spots > 0 && areas > 0) {
        v.findings.push_back("last area incomplete: " + std::to_string(left_spots) + " of " +
                             std::to_string(per_area) +
                             " spots; its spots are judged, its mean is not");
    }
    if (q.without_value > 0) {
        v.findings.push_back(CountText(q.without_value, "reading") + " without a value, left out");
    }
    AddBareNumbers(v, request, {"min", "max"}, units);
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
