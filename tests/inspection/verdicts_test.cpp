// The rules of the coating standards, judged over batches made here: each limit exactly at its
// boundary and one step past it, however many decimals that step has; limits in another unit than
// the readings'; incomplete spots and areas, and what is missing judged as "not judged", never as
// a pass.
#include <gtest/gtest.h>

#include "inspection/export/exact_number.h"
#include "inspection/verdicts/rule_request.h"
#include "inspection/verdicts/rule_support.h"
#include "inspection/verdicts/rules.h"
#include "inspection/verdicts/verdicts.h"

namespace ombrix::inspection::verdicts {
namespace {

// `count` copies of `value`, for readable tables of readings.
struct Repeat {
    int count;
    // Kept as text, not as a number, so a table can hold "80.0", "79.9999999" or the valueless
    // "--" just as a gauge's document would spell it.
    const char* value;
};

// Lays the runs out one after the other in the order given. Order matters to rules that group
// readings: PA2 takes them three at a time, so {{1, "2.3"}, {2, "2.4"}} makes one spot out of two
// runs. The default unit is microns; pass "mils" for the other.
Batch ThicknessBatch(const std::vector<Repeat>& runs, const char* unit = "um") {
    Batch b;
    b.name = "T";
    b.quantities = {Quantity{"thickness", unit}};
    for (const Repeat& run : runs) {
        for (int i = 0; i < run.count; ++i) {
            Reading r;
            // Taken before the push, so indexes start at 1. Verdicts mark readings by position
            // from 0 instead: the reading with index 1 is marked as 0.
            r.index = static_cast<long long>(b.readings.size() + 1);
            r.values = {std::string(run.value)};
            b.readings.push_back(r);
        }
    }
    return b;
}

// Uses EXPECT, since an ASSERT cannot stand in a function that returns a value. A text that does
// not parse is reported here and the test goes on with whatever the request holds by then, so look
// at this failure first when others follow it.
RuleRequest Request(const std::string& text) {
    RuleRequest request;
    std::string error;
    EXPECT_TRUE(ParseRuleRequest(text, request, error)) << text << ": " << error;
    return request;
}

// One finding to a line, so a test can search all of them for a phrase without knowing which
// finding carries it.
std::string Findings(const Verdict& v) {
    std::string all;
    for (const std::string& f : v.findings) all += f + "\n";
    return all;
}

// Looks the count up by its name. A missing name is a failure of its own, and the -1 returned then
// equals none of the expected counts, so a renamed count cannot slip through as 0.
long long Count(const Verdict& v, std::string_view name) {
    for (const auto& [key, value] : v.counts) {
        if (key == name) return value;
    }
    ADD_FAILURE() << "no count " << name;
    return -1;
}

// The expected outcome: a pass, a fail, or not judged.
enum class Outcome { Pass, Fail, NotJudged };

// Maps the three outcomes onto the optional in the verdict: true is a pass, false a fail, empty
// not judged. Comparing with std::optional(false) rather than testing the value keeps "fail" and
// "not judged" apart. The findings are put in the trace, so a wrong outcome prints the reasons the
// rule gave.
void ExpectOutcome(const Verdict& v, Outcome outcome) {
    SCOPED_TRACE(Findings(v));
    switch (outcome) {
        case Outcome::Pass: EXPECT_EQ(v.passed, std::optional(true)); break;
        case Outcome::Fail: EXPECT_EQ(v.passed, std::optional(false)); break;
        case Outcome::NotJudged:
            EXPECT_FALSE(v.passed.has_value());
            // Must come before front(), which is undefined on an empty vector. The ASSERT leaves
            // only this helper; the calling test carries on with its next row.
            ASSERT_FALSE(v.findings.empty());
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix: the first finding has to open with the words.
            EXPECT_EQ(v.findings.front().rfind("not judged: ", 0), 0u);
            break;
    }
}

TEST(Verdicts, ValuesAreTheDecimalsTheTextsShowToAnyDigit) {
    const auto exact = [](const char* text) {
        const std::optional<ExactNumber> n = ExactNumber::FromText(text);
        EXPECT_TRUE(n) << text;
        // A text that fails to parse has been reported by now; the default number stands in so
        // that the empty optional is never dereferenced.
        return n.value_or(ExactNumber());
    };
    EXPECT_EQ(exact(" 80.0"), ExactNumber(80));
    EXPECT_EQ(exact("-2.45"), ExactNumber::Ratio(-49, 20));
    EXPECT_EQ(exact("2.5e3"), ExactNumber(2500));
    // A double cannot hold this difference: near 80 its neighbours lie about 1e-14 apart, so the
    // text would become 80 and the comparison would fail.
    EXPECT_LT(exact("79.99999999999999999999"), ExactNumber(80));
    // Thirty digits are beyond both a 64-bit integer and a double's precision, so the sum comes
    // out right only with arithmetic of arbitrary size.
    EXPECT_EQ(exact("123456789012345678901234567890") + exact("1"),
              exact("123456789012345678901234567891"));
    // Texts that must give no number at all, rather than 0 or a leading part: a hexadecimal text
    // is not read as 0 or 26, and an exponent as large as 999 is refused although its form is
    // valid.
    for (const char* text : {"n/a", "---", "OL", "", "1e999", "0x1A"}) {
        EXPECT_FALSE(ExactNumber::FromText(text)) << text;
    }
    // Halves away from zero, at any size.
    EXPECT_EQ(exact("2.365").Fixed(2), "2.37");
    EXPECT_EQ(exact("-0.05").Fixed(1), "-0.1");
    // What rounds to zero loses its minus sign, so no "-0.0" is ever shown here.
    EXPECT_EQ(exact("-0.04").Fixed(1), "0.0");
    // The half carries through all twenty nines and adds a digit; the result is larger than an
    // unsigned 64-bit integer can hold.
    EXPECT_EQ(exact("99999999999999999999.5").Fixed(0), "100000000000000000000");
    EXPECT_EQ(exact("5.40").Plain(), "5.4");
    // 5/127 is exactly 1/25.4, the step from microns to mils. 500/127 is 3.93700..., which at four
    // decimals is 3.9370, and Plain drops the trailing zero.
    EXPECT_EQ((exact("100") * ExactNumber::Ratio(5, 127)).Plain(4), "3.937");
    EXPECT_EQ(PercentText(1, 6), "16.7");
    EXPECT_EQ(PercentText(2, 10), "20");
}

TEST(Verdicts, Iso19840AtAndPastEachLimit) {
    struct Case {
        const char* name;
        std::vector<Repeat> readings;
        const char* rule;
        Outcome outcome;
    };
    // Each row is built so that one limit decides it. With 3 × 80 and 7 × 120 the mean is 108, so
    // only the share of 30 % can fail it. With 4 × 80 and 16 × 105 the sum is 2000 over 20
    // readings, a mean of exactly 100; with 104.9 it is 1998.4, a mean of 99.92, while the share
    // stays at the permitted 20 %. Keep the other limits satisfied when adding a row.
    const Case cases[] = {
        {"every reading at NDFT: mean exactly NDFT", {{10, "100"}}, "iso19840:ndft=100",
         Outcome::Pass},
        {"two readings at exactly 80 %, 20 % of readings in the band",
         {{2, "80.0"}, {8, "110"}}, "iso19840:ndft=100", Outcome::Pass},
        {"a reading just below 80 %", {{1, "79.9"}, {9, "110"}}, "iso19840:ndft=100",
         Outcome::Fail},
        {"30 % of readings in the band", {{3, "80"}, {7, "120"}}, "iso19840:ndft=100",
         Outcome::Fail},
        {"band at 20 %, mean exactly NDFT", {{4, "80"}, {16, "105"}}, "iso19840:ndft=100",
         Outcome::Pass},
        {"band at 20 %, mean just below NDFT", {{4, "80"}, {16, "104.9"}}, "iso19840:ndft=100",
         Outcome::Fail},
        {"a reading at 3 × NDFT, the default maximum", {{1, "300.0"}, {9, "100"}},
         "iso19840:ndft=100", Outcome::Pass},
        {"a reading past 3 × NDFT", {{1, "300.1"}, {9, "100"}}, "iso19840:ndft=100",
         Outcome::Fail},
        {"a reading past the maximum given", {{1, "250.1"}, {9, "100"}},
         "iso19840:ndft=100,max=250", Outcome::Fail},
        {"no NDFT at all", {{10, "100"}}, "iso19840", Outcome::NotJudged},
        {"no reading has a value", {{3, "--"}}, "iso19840:ndft=100", Outcome::NotJudged},
        // Exact to the last digit: no rounding to a millionth lifts these onto their limit.
        {"a reading a ten-millionth below 80 %", {{1, "79.9999999"}, {9, "110"}},
         "iso19840:ndft=100", Outcome::Fail},
        {"a mean a ten-millionth below NDFT", {{1, "99.9999999"}, {9, "100"}}, "iso19840:ndft=100",
         Outcome::Fail},
        {"a reading a ten-millionth past the maximum", {{1, "300.0000001"}, {9, "100"}},
         "iso19840:ndft=100", Outcome::Fail},
        {"a reading of a billion is judged, not refused", {{1, "1000000000"}, {9, "100"}},
         "iso19840:ndft=100", Outcome::Fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOutcome(JudgeIso19840(ThicknessBatch(c.readings), Request(c.rule)), c.outcome);
    }
}

TEST(Verdicts, Iso19840FindingsCountAndMarkTheReadings) {
    // Twelve readings: 70 is below 80 % of NDFT and the three at 90 lie in the band, which gives 3
    // / 12 = 25 %.
    const Verdict v =
        JudgeIso19840(ThicknessBatch({{1, "70"}, {3, "90"}, {8, "120"}}), Request("iso19840:ndft=100"));
    SCOPED_TRACE(Findings(v));
    // The two counts do not overlap: the reading of 70 is counted here and not again in the band.
    EXPECT_EQ(Count(v, "below_80_percent"), 1);
    EXPECT_EQ(Count(v, "from_80_to_100_percent"), 3);
    // The findings come in a fixed order which tests rely on: the mean is first, the band is at 2
    // and the maximum at 3. at() throws if there are fewer, where [] would be undefined.
    EXPECT_EQ(v.findings.at(2), "3 of 12 readings from 80 % to below 100 % of NDFT (25 %, at most 20 %)");
    // Only the reading below 80 %, at position 0, is marked. The three in the band are not,
    // although their share is over its limit too.
    EXPECT_EQ(v.marked, std::vector<size_t>{0});
}

TEST(Verdicts, NdftComesFromTheRequestElseTheBatch) {
    Batch b = ThicknessBatch({{10, "100"}});
    // The leading blank is deliberate: the value must still be read, and be reported in the
    // verdict's parameters as "120" without it.
    b.ndft = " 120";
    const Verdict from_batch = JudgeIso19840(b, Request("iso19840"));
    ExpectOutcome(from_batch, Outcome::Fail);
    EXPECT_EQ(from_batch.parameters.front(), (std::pair<std::string, std::string>{"ndft", "120"}));
    // The batch still says 120, which a mean of 100 fails; passing here shows that the request's
    // 100 is used before it.
    ExpectOutcome(JudgeIso19840(b, Request("iso19840:ndft=100")), Outcome::Pass);
    // A text that is no number counts as no NDFT at all, so the rule answers "not judged" instead
    // of failing the batch.
    b.ndft = "none";
    ExpectOutcome(JudgePspc(b, Request("pspc")), Outcome::NotJudged);
}

TEST(Verdicts, PspcNinetyTenAtAndPastEachLimit) {
    struct Case {
        const char* name;
        std::vector<Repeat> readings;
        Outcome outcome;
    };
    // Two limits are at work: no reading below 90 % of NDFT, and at most 10 % of the readings
    // below NDFT. The mean plays no part: 18 × 100 and 2 × 95 average 99.5 and still pass, as 2 of
    // 20 is exactly 10 %. Three of 20 are 15 % and fail, and so do two of ten at 99.9, however
    // close to NDFT they are.
    const Case cases[] = {
        {"90 % at NDFT, one at exactly 90 % of it", {{9, "100"}, {1, "90.0"}}, Outcome::Pass},
        {"one just below 90 % of NDFT", {{9, "100"}, {1, "89.9"}}, Outcome::Fail},
        {"one a ten-millionth below 90 % of NDFT", {{9, "100"}, {1, "89.9999999"}},
         Outcome::Fail},
        {"exactly 10 % below NDFT", {{18, "100"}, {2, "95"}}, Outcome::Pass},
        {"more than 10 % below NDFT", {{17, "100"}, {3, "95"}}, Outcome::Fail},
        {"a reading just below NDFT counts as below", {{8, "100"}, {2, "99.9"}}, Outcome::Fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOutcome(JudgePspc(ThicknessBatch(c.readings), Request("pspc:ndft=100")), c.outcome);
    }
    ExpectOutcome(JudgePspc(ThicknessBatch({{10, "100"}}), Request("pspc")), Outcome::NotJudged);
}

Batch PA2Batch(const std::vector<Repeat>& readings, const char* max = "7.0") {
    Batch b = ThicknessBatch(readings, "mils");
    // The values go by position, the maximum before the minimum: 7.0 and 3.0, then 120 % and 80 %
    // for the spots, then 5 spots to an area and 3 readings to a spot. Fifteen readings therefore
    // fill exactly one area.
    b.pa2 = PA2Limits{std::string(max), std::string("3.0"), std::string("120"),
                      std::string("80"),  std::string("5"),   std::string("3")};
    return b;
}

TEST(Verdicts, Pa2SpotsAndAreasAtAndPastTheirLimits) {
    struct Case {
        const char* name;
        Batch batch;
        Outcome outcome;
        // Leftovers are counted at two levels: readings too few to fill the last spot, and full
        // spots too few to fill the last area.
        long long spots, spots_outside, areas_outside, incomplete_readings, incomplete_spots;
    };
    // Spot band 2.4 to 8.4 mils (80 % of 3.0, 120 % of 7.0); area band 3.0 to 7.0.
    const Case cases[] = {
        {"a spot at exactly 80 % of the minimum, its area at the minimum",
         PA2Batch({{3, "2.4"}, {12, "3.15"}}), Outcome::Pass, 5, 0, 0, 0, 0},
        {"a spot just below 80 %", PA2Batch({{1, "2.3"}, {2, "2.4"}, {12, "3.5"}}),
         Outcome::Fail, 5, 1, 0, 0, 0},
        {"a spot at exactly 120 % of the maximum", PA2Batch({{3, "8.4"}, {12, "6.0"}}),
         Outcome::Pass, 5, 0, 0, 0, 0},
        {"a spot just above 120 %", PA2Batch({{1, "8.5"}, {2, "8.4"}, {12, "6.0"}}),
         Outcome::Fail, 5, 1, 0, 0, 0},
        {"spots in their band, the area mean below the minimum", PA2Batch({{15, "2.9"}}),
         Outcome::Fail, 5, 0, 1, 0, 0},
        {"no maximum (0): any thickness above passes", PA2Batch({{15, "50"}}, "0"),
         Outcome::Pass, 5, 0, 0, 0, 0},
        {"an incomplete last spot is left unjudged", PA2Batch({{15, "5"}, {1, "0.1"}}),
         Outcome::Pass, 5, 0, 0, 1, 0},
        {"an incomplete last area: its spots judged, its mean not",
         PA2Batch({{15, "5"}, {3, "2.0"}}), Outcome::Fail, 6, 1, 0, 0, 1},
        {"fewer readings than a spot", PA2Batch({{2, "5"}}), Outcome::NotJudged, 0, 0, 0, 0, 0},
        {"no PA2 settings", ThicknessBatch({{15, "5"}}), Outcome::NotJudged, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = JudgePa2(c.batch, Request("pa2"));
        ExpectOutcome(v, c.outcome);
        // The zeros in the rows that are not judged only fill the table; no count is compared with
        // them.
        if (c.outcome == Outcome::NotJudged) continue;
        SCOPED_TRACE(Findings(v));
        EXPECT_EQ(Count(v, "spots"), c.spots);
        EXPECT_EQ(Count(v, "spots_outside"), c.spots_outside);
        EXPECT_EQ(Count(v, "areas_outside"), c.areas_outside);
        EXPECT_EQ(Count(v, "incomplete_spot_readings"), c.incomplete_readings);
        EXPECT_EQ(Count(v, "incomplete_area_spots"), c.incomplete_spots);
        // A spot outside its band marks its three readings. An area outside marks none: the row of
        // 2.9 has one such area and expects no marks.
        EXPECT_EQ(v.marked.size(), static_cast<size_t>(c.spots_outside * 3));
    }
    // The request's limits stand in for the download's.
    ExpectOutcome(JudgePa2(ThicknessBatch({{15, "5"}}),
                           Request("pa2:min=3,max=7,pmin=80,pmax=120,spots=5,readings=3")),
                  Outcome::Pass);
}

// Each row gives air temperature, surface temperature, relative humidity, dew point and the
// surface's distance from the dew point, in that order. The unit applies to the four temperature
// columns; humidity is in percent whatever the unit.
Batch ClimateBatch(std::initializer_list<std::array<const char*, 5>> rows, const char* unit = "C") {
    Batch b;
    b.quantities = {{"air_temperature", unit}, {"surface_temperature", unit},
                    {"relative_humidity", "%"}, {"dew_point", unit},
                    {"surface_minus_dew_point", unit}};
    for (const auto& row : rows) {
        Reading r;
        // A nullptr in a row becomes a column without a value, which is how the tables ask for a
        // missing temperature or difference.
        for (const char* v : row) r.values.push_back(v ? ValueText(v) : std::nullopt);
        b.readings.push_back(r);
    }
    return b;
}

TEST(Verdicts, DewpointMarginAndHumidityAtAndPastTheirLimits) {
    struct Case {
        const char* name;
        Batch batch;
        const char* rule;
        Outcome outcome;
    };
    // Where the difference column is empty it is worked out from the others: 14.9 - 12.0 = 2.9,
    // under the margin of 3. The default margin follows the readings' unit as a difference, 3 ×
    // 1.8 = 5.4 °F, without the 32 degrees a temperature would need. The humidity rows keep the
    // surface 13 degrees above the dew point, so that humidity alone decides them.
    const Case cases[] = {
        {"exactly 3 °C above", ClimateBatch({{"20", "15.0", "60", "12.0", "3.0"}}), "dewpoint",
         Outcome::Pass},
        {"just under 3 °C above", ClimateBatch({{"20", "14.9", "60", "12.0", "2.9"}}), "dewpoint",
         Outcome::Fail},
        {"the difference computed where the column is empty",
         ClimateBatch({{"20", "14.9", "60", "12.0", nullptr}}), "dewpoint", Outcome::Fail},
        {"exactly 5.4 °F above", ClimateBatch({{"68", "59.0", "60", "53.6", "5.4"}}, "F"),
         "dewpoint", Outcome::Pass},
        {"a margin given", ClimateBatch({{"20", "15.0", "60", "12.0", "3.0"}}),
         "dewpoint:margin=4", Outcome::Fail},
        {"humidity exactly at its maximum", ClimateBatch({{"20", "25", "85.0", "12", "13"}}),
         "dewpoint:rh-max=85%", Outcome::Pass},
        {"humidity just past its maximum", ClimateBatch({{"20", "25", "85.1", "12", "13"}}),
         "dewpoint:rh-max=85", Outcome::Fail},
        {"no temperatures to compare", ClimateBatch({{"20", nullptr, "60", "12", nullptr}}),
         "dewpoint", Outcome::NotJudged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOutcome(JudgeDewpoint(c.batch, Request(c.rule)), c.outcome);
    }
}

TEST(Verdicts, PullOffMinimumInAnyPressureUnit) {
    Download tester;
    tester.family = GaugeFamily::Adhesion;
    tester.pressure_unit = "MPa";
    for (const char* p : {"5.00", "6.20", "4.99"}) {
        AdhesionTest t;
        t.pressure = p;
        tester.tests.push_back(t);
    }
    const Verdict failed = JudgePullOff(tester, Request("pull-off:min=5MPa"));
    ExpectOutcome(failed, Outcome::Fail);
    // Position 2 is the third test, 4.99, the only one below 5.
    EXPECT_EQ(failed.marked, std::vector<size_t>{2});
    // 725 psi is 4.9987 MPa: 4.99 stays below it.
    ExpectOutcome(JudgePullOff(tester, Request("pull-off:min=725psi")), Outcome::Fail);
    // Without a unit the minimum is in the tester's own, here MPa, and the lowest test lies
    // exactly on it, which passes.
    ExpectOutcome(JudgePullOff(tester, Request("pull-off:min=4.99")), Outcome::Pass);
    // With no tests left nothing is below the minimum, yet that must not count as a pass.
    tester.tests.clear();
    ExpectOutcome(JudgePullOff(tester, Request("pull-off:min=5MPa")), Outcome::NotJudged);
}

// A limit may name its unit; it is converted exactly into the readings' unit (1 mil is 25.4 µm,
// a difference of 1 °C is 1.8 °F). A bare number is in the outputs' unit, and the findings say so.
TEST(Verdicts, LimitsWithTheirUnitAreConvertedExactly) {
    struct Case {
        const char* name;
        Batch batch;
        const char* rule;
        const char* shown;  // the outputs' unit; empty: the batch's
        Outcome outcome;
        const char* finding;  // one finding the verdict has, when given
    };
    // Rows sit exactly on a converted limit or just past it: 4.7 × 25.4 = 119.38, 12.0 × 25.4 =
    // 304.8, 3.0 × 25.4 = 76.2. The bare 120 in microns is about 4.724 mils, so readings of 4.7
    // fail. A difference of 2.9 °C is 5.22 °F, under 5.4, and 5.3 °F is 2.94 °C, shown as 2.9. Any
    // rounding before the comparison could turn such rows round.
    const Case cases[] = {
        {"NDFT in microns on readings in microns", ThicknessBatch({{10, "120"}}),
         "iso19840:ndft=120um", "", Outcome::Pass, "mean 120.0 \u00b5m of 10 readings: at least NDFT 120 \u00b5m"},
        {"NDFT in mils: 4.7 mils is 119.38 \u00b5m", ThicknessBatch({{10, "119.38"}}),
         "iso19840:ndft=4.7mils", "", Outcome::Pass, "NDFT 119.38 \u00b5m (4.7 mils as given)"},
        {"NDFT in mils just above the readings", ThicknessBatch({{10, "119.37"}}),
         "pspc:ndft=4.7mil", "", Outcome::Fail, nullptr},
        {"NDFT in microns on readings in mils, written with \u00b5", ThicknessBatch({{10, "4.7"}}, "mils"),
         "pspc:ndft=119.38\u00b5m", "", Outcome::Pass, nullptr},
        {"one hundredth of a micron more than the readings", ThicknessBatch({{10, "4.7"}}, "mils"),
         "pspc:ndft=119.39um", "", Outcome::Fail, nullptr},
        {"a maximum in microns on readings in mils", ThicknessBatch({{1, "12.0"}, {9, "4.0"}}, "mils"),
         "iso19840:ndft=100um,max=304.8um", "", Outcome::Pass, nullptr},
        {"a bare number in the outputs' mils on readings in microns",
         ThicknessBatch({{10, "119.38"}}), "iso19840:ndft=4.7", "mils", Outcome::Pass,
         "ndft=4.7: no unit given, taken in mils (the outputs' unit)"},
        {"a bare number in the outputs' microns on readings in mils",
         ThicknessBatch({{10, "4.7"}}, "mils"), "iso19840:ndft=120", "um", Outcome::Fail,
         "ndft=120: no unit given, taken in \u00b5m (the outputs' unit)"},
        {"PA2 limits in microns on readings in mils", PA2Batch({{15, "3.0"}}),
         "pa2:min=76.2um,max=177.8um", "", Outcome::Pass, nullptr},
        {"a margin in \u00b0C on readings in \u00b0F: 3 \u00b0C is 5.4 \u00b0F",
         ClimateBatch({{"68", "59.0", "60", "53.6", "5.4"}}, "F"), "dewpoint:margin=3C", "",
         Outcome::Pass, "every reading with the surface at least 5.4 \u00b0F (3 \u00b0C as given)"},
        {"a margin in \u00b0F on readings in \u00b0C", ClimateBatch({{"20", "15.0", "60", "12.1", "2.9"}}),
         "dewpoint:margin=5.4F", "", Outcome::Fail, nullptr},
        {"the margin's default on readings in \u00b0F shown in \u00b0C",
         ClimateBatch({{"68", "59.0", "60", "53.7", "5.3"}}, "F"), "dewpoint", "C", Outcome::Fail,
         "1 of 1 reading with the surface less than 3 \u00b0C above the dew point (smallest difference 2.9 \u00b0C)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RuleRequest request = Request(c.rule);
        Verdict v;
        // The rule comes from the parsed text, so a row need not name it twice. The default branch
        // judges whatever is left as dew point; a row for another rule needs a case of its own
        // here.
        switch (request.rule) {
            case RuleName::Iso19840: v = JudgeIso19840(c.batch, request, c.shown); break;
            case RuleName::Pspc: v = JudgePspc(c.batch, request, c.shown); break;
            case RuleName::Pa2: v = JudgePa2(c.batch, request, c.shown); break;
            default: v = JudgeDewpoint(c.batch, request, c.shown); break;
        }
        ExpectOutcome(v, c.outcome);
        // Rows without an expected finding hold nullptr, which must not reach find().
        if (c.finding) {
            EXPECT_NE(Findings(v).find(c.finding), std::string::npos) << Findings(v);
        }
    }
}

// The verdict is of the values the batch holds, whatever unit the outputs show: readings of
// 1171, 390 and 390 µm with an NDFT of 390 µm fail (1171 is above 3 × 390 = 1170), and still fail
// with the findings in mils, where 1171 µm and 1170 µm both round to 46.1.
TEST(Verdicts, TheUnitShownChangesTheWordsNotTheVerdict) {
    const Batch batch = ThicknessBatch({{1, "1171"}, {2, "390"}});
    // The empty text stands for the batch's own unit, so the first two rounds both show microns.
    for (const char* shown : {"", "um", "mils"}) {
        SCOPED_TRACE(shown);
        ExpectOutcome(JudgeIso19840(batch, Request("iso19840:ndft=390um"), shown), Outcome::Fail);
    }
    const Verdict in_mils = JudgeIso19840(batch, Request("iso19840:ndft=390um"), "mils");
    // These are texts for the reader, rounded to four decimals: 390 / 25.4 = 15.35433 and 1170 /
    // 25.4 = 46.06299, whose trailing zero is dropped. The comparison itself does not use them.
    EXPECT_EQ(in_mils.parameters,
              (std::vector<std::pair<std::string, std::string>>{
                  {"ndft", "15.3543"}, {"max", "46.063"}, {"unit", "mils"}}));
    // (1171 + 390 + 390) / 3 is 650.33 µm, or 25.60 mils.
    EXPECT_EQ(in_mils.findings.front(),
              "mean 25.60 mils of 3 readings: at least NDFT 15.3543 mils (390 \u00b5m as given)");
    EXPECT_EQ(in_mils.findings.at(3),
              "1 of 3 readings above the maximum 46.063 mils (3 \u00d7 NDFT, the default)");
}

// ISO 19840 applies from an NDFT of 40 µm; its correction for a rough surface is subtracted from
// every reading, and the findings say when none was.
TEST(Verdicts, Iso19840ScopeAndRoughnessCorrection) {
    struct Case {
        const char* name;
        Batch batch;
        const char* rule;
        Outcome outcome;
        const char* finding;
    };
    const char* scope = "not judged: outside ISO 19840's scope (NDFT below 40 \u00b5m)";
    const char* none = "no correction for the surface's roughness applied";
    // A correction is taken off before any limit is applied: 110 - 25 = 85 brings the mean below
    // 100, 110 - 10 = 100 leaves it exactly there, and 1 mil off 125.4 is 125.4 - 25.4 = 100. The
    // scope is checked in microns whatever the unit, which is why 1.57 and 1.575 mils fall on
    // either side of 40.
    const Case cases[] = {
        {"NDFT 39.9 \u00b5m", ThicknessBatch({{10, "45"}}), "iso19840:ndft=39.9", Outcome::NotJudged,
         scope},
        {"NDFT 40 \u00b5m", ThicknessBatch({{10, "45"}}), "iso19840:ndft=40", Outcome::Pass, none},
        {"NDFT 1.57 mils is 39.878 \u00b5m", ThicknessBatch({{10, "2.0"}}, "mils"),
         "iso19840:ndft=1.57", Outcome::NotJudged, scope},
        {"NDFT 1.575 mils is 40.005 \u00b5m", ThicknessBatch({{10, "2.0"}}, "mils"),
         "iso19840:ndft=1.575", Outcome::Pass, none},
        {"the batch's own NDFT below 40 \u00b5m", [] {
             // The batch is built by a function called on the spot, as a table row takes one
             // expression and ThicknessBatch has no argument for the NDFT.
             Batch b = ThicknessBatch({{10, "45"}});
             b.ndft = "35";
             return b;
         }(), "iso19840", Outcome::NotJudged, scope},
        {"a correction that takes the readings below NDFT", ThicknessBatch({{10, "110"}}),
         "iso19840:ndft=100,correction=25", Outcome::Fail,
         "every reading less 25 \u00b5m for the surface's roughness before judging (as given)"},
        {"a correction that leaves them at NDFT", ThicknessBatch({{10, "110"}}),
         "iso19840:ndft=100,correction=10um", Outcome::Pass, "mean 100.0 \u00b5m"},
        {"a correction in mils", ThicknessBatch({{10, "125.4"}}),
         "iso19840:ndft=100,correction=1mil", Outcome::Pass, "mean 100.00 \u00b5m"},
        {"the maximum below the batch's NDFT", [] {
             // The request gives only a maximum, so its clash with the NDFT of 120 shows up when
             // the batch is judged, and ends as "not judged". With both in the request, parsing
             // already refuses them.
             Batch b = ThicknessBatch({{10, "100"}});
             b.ndft = "120";
             return b;
         }(), "iso19840:max=110", Outcome::NotJudged, "the maximum 110 \u00b5m is below NDFT 120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = JudgeIso19840(c.batch, Request(c.rule));
        ExpectOutcome(v, c.outcome);
        EXPECT_NE(Findings(v).find(c.finding), std::string::npos) << Findings(v);
    }
}

TEST(Verdicts, RuleRequestsRefuseWhatDoesNotFitAndNameIt) {
    // Each message is a part of the error to be found, not the whole. Limits in two units are
    // compared after conversion: 4 mils are 101.6 µm, so a maximum of 100 µm is below them. A
    // trailing comma counts as one more parameter with an empty name.
    const std::pair<const char*, const char*> refused[] = {
        {"iso9000", "unknown rule \"iso9000\""},
        {"iso19840:nftd=100", "unknown parameter \"nftd\" (ndft, max, correction)"},
        {"iso19840:ndft=-5", "ndft takes a thickness above 0, in um or mils"},
        {"iso19840:ndft", "ndft takes a thickness above 0"},
        {"iso19840:ndft=120mm", "ndft takes a thickness above 0"},
        {"iso19840:ndft=120,max=100", "max=100 is below ndft=120"},
        {"iso19840:ndft=4mils,max=100um", "max=100um is below ndft=4mils"},
        {"dewpoint:margin=3K", "margin takes degrees, 0 or more, in C or F"},
        {"pspc:max=3", "unknown parameter \"max\" (ndft)"},
        {"pa2:spots=2.5", "spots takes a whole number from 1"},
        {"dewpoint:rh-max=101", "rh-max takes a percentage above 0, at most 100"},
        {"pull-off", "needs min"},
        {"pull-off:min=5kN", "min takes a pressure above 0"},
        {"dewpoint:margin=3,", "unknown parameter \"\""},
    };
    for (const auto& [text, message] : refused) {
        SCOPED_TRACE(text);
        // Fresh for every row, so an error left by one text cannot satisfy the check of the next.
        RuleRequest request;
        std::string error;
        EXPECT_FALSE(ParseRuleRequest(text, request, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
    // A parameter given twice is no error; the later value, 120, replaces the first.
    const RuleRequest r = Request("iso19840:ndft=100,max=250,ndft=120");
    ASSERT_NE(r.Find("ndft"), nullptr);
    EXPECT_EQ(r.Find("ndft")->value, ExactNumber(120));
    EXPECT_EQ(Request("pull-off:min=725psi").Find("min")->unit, "psi");
    // Known in one unit only once the outputs' unit is known: not refused here.
    EXPECT_EQ(Request("iso19840:ndft=4mils,max=110").Find("max")->unit, "");
}

TEST(Verdicts, TheDocumentChoosesRulesAndRequestsAddOrSetThem) {
    Download d;
    Batch plain = ThicknessBatch({{10, "100"}});
    Batch pspc = ThicknessBatch({{10, "100"}});
    // The setpoint makes the document ask for the PSPC rule; the plain batch, without one, gets no
    // verdict until a request adds a rule.
    pspc.ndft = pspc.pspc_setpoint = "100";
    Batch pa2 = PA2Batch({{15, "5"}});
    d.batches = {plain, pspc, pa2};
    std::vector<std::string> unfit;
    ApplyVerdicts(d, {}, unfit);
    EXPECT_TRUE(d.batches[0].verdicts.empty());
    ASSERT_EQ(d.batches[1].verdicts.size(), 1u);
    EXPECT_EQ(d.batches[1].verdicts[0].rule, "pspc");
    ASSERT_EQ(d.batches[2].verdicts.size(), 1u);
    EXPECT_EQ(d.batches[2].verdicts[0].rule, "pa2");
    EXPECT_TRUE(unfit.empty());

    // The second call works on batches that already carry verdicts and must replace them: the PSPC
    // batch ends with two, not with its old one and two more. The requested rule goes to every
    // batch, besides the rules the document chose.
    ApplyVerdicts(d, {Request("iso19840:ndft=100"), Request("pull-off:min=5MPa")}, unfit);
    ASSERT_EQ(d.batches[1].verdicts.size(), 2u);
    EXPECT_EQ(d.batches[1].verdicts[0].rule, "iso19840");  // in the order of the rules' names
    EXPECT_EQ(d.batches[1].verdicts[1].rule, "pspc");
    // A rule that fits nothing in this download is reported by name instead of being dropped
    // silently, and adds no verdict to the batches.
    ASSERT_EQ(unfit.size(), 1u);
    EXPECT_NE(unfit[0].find("--rule pull-off judges an adhesion tester"), std::string::npos);
    const VerdictTally tally = TallyVerdicts(d);
    // One verdict for the plain batch, two for the PSPC batch and two for the PA2 batch.
    EXPECT_EQ(tally.passed + tally.failed + tally.not_judged, 5u);
    // ISO 19840, PSPC and PA2; the pull-off rule, which did not fit, is not among them.
    EXPECT_EQ(d.rules_applied.size(), 3u);
}

}  // namespace
}  // namespace ombrix::inspection::verdicts
