/*
 * Checks convertUnits, which changes a float in place, returns 0 or -1 and writes its complaints
 * to the log it is given. The tables show codes 0 to 2 as thickness units, 3 and 4 as
 * temperatures, and 6 and 7 as temperature differences. Floats are compared exactly, so a change
 * in the order or precision of the arithmetic can fail a case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lib/postprocess/unit_conversion.h"
#include "postprocess_test_support.h"

namespace {

using postprocess_test::RecordedLog;

TEST(ConvertUnits, FactorsResultsAndMessages) {
    struct Case {
        float value;
        int32_t from;
        int32_t to;
        float expected;
        int32_t result;
        const char* printed;
    };
    // The source unit decides between passing through and refusing: 3 to 0 returns 0 and leaves
    // 21.5 alone, while 0 to 3 returns -1 with a message. Equal units also return -1, but
    // silently, so -1 by itself does not mean an unsupported pair.
    const Case cases[] = {
        // Thickness: single-precision factors widened to double, one rounding at the end.
        {1, 0, 1, 25.4f, 0, ""},
        {100, 1, 0, 3.937008f, 0, ""},
        {1, 0, 2, 0.0254f, 0, ""},
        {1, 2, 0, 39.37008f, 0, ""},
        {1500, 1, 2, 1.5f, 0, ""},
        {1.5f, 2, 1, 1500, 0, ""},
        {1.234f, 0, 1, 31.34359932f, 0, ""},
        // Temperatures and temperature differences.
        {0, 3, 4, 32, 0, ""},
        {-40, 3, 4, -40, 0, ""},
        {212, 4, 3, 100, 0, ""},
        {10, 6, 7, 18, 0, ""},
        {18, 7, 6, 10, 0, ""},
        // A temperature asked for in another quantity's unit passes through.
        {21.5f, 3, 0, 21.5f, 0, ""},
        {21.5f, 4, 9, 21.5f, 0, ""},
        {21.5f, 6, 3, 21.5f, 0, ""},
        {21.5f, 7, -1, 21.5f, 0, ""},
        // Equal units: nothing to do, and no message.
        {1, 1, 1, 1, -1, ""},
        {1, 5, 5, 1, -1, ""},
        {1, 9, 9, 1, -1, ""},
        // Pairs without a conversion.
        {1, 5, 0, 1, -1, "convertUnits: unsupported unit from:[5] to:[0]\n"},
        {1, 0, 3, 1, -1, "convertUnits: unsupported unit from:[0] to:[3]\n"},
        {1, 2, 7, 1, -1, "convertUnits: unsupported unit from:[2] to:[7]\n"},
        {1, 8, 0, 1, -1, "convertUnits: unsupported unit from:[8] to:[0]\n"},
        {1, -1, 1, 1, -1, "convertUnits: unsupported unit from:[-1] to:[1]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.from) + "->" +
                     std::to_string(c.to));
        float value = c.value;
        RecordedLog log;
        EXPECT_EQ(ombrix::convertUnits(&value, c.from, c.to, log), c.result);
        EXPECT_EQ(log.Take(), c.printed);
        EXPECT_EQ(value, c.expected);
    }
}

TEST(ConvertUnits, SinglePrecisionFactorsAndOneRoundingAtTheEnd) {
    // `naive` is what a tempting shortcut gives instead: the exact decimal factor, or every step
    // of the temperature formula rounded to single precision.
    struct Case {
        float value;
        int32_t from;
        int32_t to;
        float expected;
        float naive;
    };
    for (const Case& c : {
             // 25.4f is really about 25.3999996. Times 0.01f that is about 0.2539999905, which
             // rounds to 0.253999978f; the decimal factor 25.4 gives about 0.2539999943, which
             // rounds to the next float up, 0.254000008f.
             Case{0.01f, 0, 1, 0.253999978f, 0.254000008f},
             Case{0.27f, 1, 0, 0.0106299222f, 0.0106299212f},
             Case{0.11f, 0, 2, 0.00279399985f, 0.00279400009f},
             Case{0.1f, 2, 0, 3.9370079f, 3.93700814f},
             Case{0.1f, 6, 7, 0.179999992f, 0.180000007f},
             Case{0.07f, 7, 6, 0.0388888903f, 0.038888894f},
             Case{3.2f, 3, 4, 37.7599983f, 37.7600021f},
             Case{5.8f, 3, 4, 42.4399986f, 42.4400024f},
             Case{4.3f, 4, 3, -15.3888884f, -15.3888893f},
         }) {
        SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.from) + "->" +
                     std::to_string(c.to));
        float value = c.value;
        ASSERT_EQ(ombrix::convertUnits(&value, c.from, c.to, ombrix::DiscardedLog()), 0);
        EXPECT_EQ(value, c.expected);
        // Keeps the table useful: a row where the shortcut gave the same float could not tell the
        // two methods apart.
        EXPECT_NE(value, c.naive);
    }
}

TEST(ConvertUnits, NullValueIsRefusedWithAMessage) {
    RecordedLog log;
    // Units 0 and 1 are a supported pair, so only the null pointer can cause the refusal.
    EXPECT_EQ(ombrix::convertUnits(nullptr, 0, 1, log), -1);
    EXPECT_EQ(log.Take(), "convertUnits: value == NULL value\n");
}

}  // namespace
