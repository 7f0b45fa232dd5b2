#include <gtest/gtest.h>

#include <string>

#include "lib/postprocess/reading_rounding.h"
#include "postprocess_test_support.h"

namespace {

using ombrix::FormatReading;
using ombrix::LookupProbeCode;
using ombrix::ReadingResolution;
using ombrix::RoundReading;

TEST(LookupProbeCode, WholeNamesOnlyAndTheFirstRowWins) {
    struct Case {
        const char* name;
        int32_t code;
    };
    for (const Case& c : {
             Case{"None", 0}, Case{"Q01", 1}, Case{"Q02", 2}, Case{"Q24", 24}, Case{"Q41", 41},
             // Codes 27 and 28 carry the names of 14 and 16, which are found first.
             Case{"Q14", 14}, Case{"Q16", 16}, Case{"Q27", 0}, Case{"Q28", 0},
             Case{"Q42", 0}, Case{"q01", 0}, Case{"Q0", 0}, Case{"Q011", 0}, Case{"Q", 0},
             Case{" Q01", 0}, Case{"Q01 ", 0}, Case{"", 0}, Case{"none", 0}, Case{nullptr, 0},
         }) {
        EXPECT_EQ(LookupProbeCode(c.name), c.code) << (c.name ? c.name : "(null)");
    }
}

TEST(ReadingRounding, RoundsToTheResolutionOfTheRangeAndFormats) {
    struct Case {
        int32_t probe;
        int32_t to;
        int32_t from;
        float value;
        float rounded;
        float resolution;
        const char* text;
    };
    const Case cases[] = {
        // Probe 2 in mils: 0..2 by 0.05, 2..9999 by 0.1.
        {2, 0, 0, 1.234f, 1.25f, 0.05f, " 1.25"},
        {2, 0, 0, 1.236f, 1.25f, 0.05f, " 1.25"},
        {2, 0, 0, -1.26f, -1.25f, 0.05f, "-1.25"},
        {2, 0, 0, 1.225f, 1.25f, 0.05f, " 1.25"},
        {2, 0, 0, -1.225f, -1.25f, 0.05f, "-1.25"},
        {2, 0, 0, 2.0f, 2.0f, 0.1f, "  2.0"},
        {2, 0, 0, 0.0f, 0.0f, 0.05f, " 0.00"},
        // Beyond every range: the top of the last range in use, whatever the sign; 9999 lies in
        // no range, so it is written with resolution 1.
        {2, 0, 0, 12000.0f, 9999.0f, 1.0f, " 9999"},
        {2, 0, 0, -12000.0f, 9999.0f, 1.0f, " 9999"},
        // Converted from mils before rounding.
        {2, 1, 0, 1.234f, 31.0f, 1.0f, "   31"},
        {2, 1, 0, 60.0f, 1524.0f, 2.0f, " 1524"},
        {2, 2, 0, 10.0f, 0.25f, 0.01f, " 0.25"},
        // The other resolutions and their decimals.
        {0, 0, 0, 12.344f, 12.34f, 0.01f, "12.34"},
        {17, 2, 2, 1.231f, 1.24f, 0.02f, " 1.24"},
        {4, 0, 0, 3.3f, 3.5f, 0.5f, "  3.5"},
        {4, 1, 1, 1234.0f, 1230.0f, 10.0f, " 1230"},
        {17, 1, 1, 1234.0f, 1240.0f, 20.0f, " 1240"},
        // Wider than five characters: nothing is cut.
        {26, 1, 1, 1234567.0f, 1234567.0f, 1.0f, "1234567"},
        {26, 1, 1, -1234567.0f, -1234567.0f, 1.0f, "-1234567"},
        // Climate probe: the range is chosen by magnitude, the rounding keeps the sign.
        {25, 3, 3, -5.06f, -5.1f, 0.1f, " -5.1"},
        {25, 4, 3, 20.04f, 68.1f, 0.1f, " 68.1"},
        {25, 3, 3, 150.0f, 150.0f, 0.1f, "150.0"},
        {25, 7, 6, 3.44f, 6.2f, 0.1f, "  6.2"},
        // Keys without rows give 0 for every value.
        {24, 6, 6, 3.44f, 0.0f, 1.0f, "    0"},
        {42, 0, 0, 1.234f, 0.0f, 1.0f, "    0"},
    };
    // One selection through all cases, as one post-processing run keeps it.
    ombrix::Rounding rounding(ombrix::DiscardedLog());  // the climate probes' list-full message
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.probe) + "/" + std::to_string(c.to) + " " +
                     std::to_string(c.value));
        EXPECT_FLOAT_EQ(RoundReading(rounding, c.probe, c.to, c.from, c.value), c.rounded);
        EXPECT_EQ(ReadingResolution(rounding, c.probe, c.to, c.from, c.value), c.resolution);
        EXPECT_EQ(FormatReading(rounding, c.probe, c.to, c.from, c.value), c.text);
    }
}

TEST(ReadingRounding, HalvesRoundAwayFromZero) {
    // 1.225 / 0.05 is 24.5 in double precision: the half step goes up in magnitude.
    ombrix::Rounding rounding(ombrix::DiscardedLog());
    EXPECT_EQ(RoundReading(rounding, 2, 0, 0, 1.225f), 1.25f);
    EXPECT_EQ(RoundReading(rounding, 2, 0, 0, -1.225f), -1.25f);
    EXPECT_EQ(RoundReading(rounding, 2, 0, 0, 0.025f), 0.05f);
    EXPECT_EQ(RoundReading(rounding, 2, 0, 0, -0.025f), -0.05f);
    EXPECT_EQ(RoundReading(rounding, 2, 0, 0, 0.0249f), 0.0f);
}

}  // namespace
