#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/number_text.h"

namespace {

// The tests run in the classic locale, so strtod and printf are the reference.
TEST(ClassicNumbers, ParseReadsWhatStrtodReads) {
    for (const char* text : {
             "1.5", "  -2.25", "\t\n\v\f\r7", "+3", "-0", ".5", "5.", "1e3", "1E-3", "1e", "1e+",
             "1.5abc", "1,5", "abc", "", " ", "+", "-", "--1", "+-1", "- 1", ".", "e5",
             "0x1A", "0X1p4", "0x.8", "0x1.8p1", "0x", "0xg", "-0x10", "inf", "-Infinity", "nan",
             "1e400", "-1e400", "1e-400", "1e-310", "0x1p2000", "0x1p-2000", "0.000001e-320",
             "123456789012345678901234567890", "0.1", "45.26", "1.234", "00012.50",
         }) {
        char* end = nullptr;
        double expected = std::strtod(text, &end);
        // Where nothing is converted the C standard gives zero, and so does the library; Windows'
        // C runtime gives -0 after a sign that no number follows ("--1", "- 1").
        if (end == text) expected = 0.0;
        const double actual = ombrix::ParseClassicNumber(text);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << '"' << text << '"';
        } else {
            EXPECT_EQ(actual, expected) << '"' << text << '"';
            EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << '"' << text << '"';
        }
    }
    // The text may be a view into a longer buffer: nothing beyond it is read.
    EXPECT_EQ(ombrix::ParseClassicNumber(std::string_view("12345", 2)), 12.0);
}

TEST(ClassicNumbers, FormatWritesWhatPrintfWrites) {
    const double values[] = {1.25, -1.25, 0.125, 2.5, 45.26f, 99.95f, -0.0, 0.0, 9999.0,
                             1234567.0, 1e20, -1e300, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double value : values) {
        for (int decimals : {0, 1, 2}) {
            for (int width : {0, 5}) {
                char expected[400];
                std::snprintf(expected, sizeof expected, "%*.*f", width, decimals, value);
                EXPECT_EQ(ombrix::FormatFixed(value, decimals, width), expected)
                    << value << " " << decimals << " " << width;
            }
        }
    }
}

TEST(ClassicNumbers, NarrowingBeyondTheSingleRangeIsInfinite) {
    constexpr float kMax = std::numeric_limits<float>::max();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        double value;
        float expected;
    };
    for (const Case& c : {Case{0.1, 0.1f}, Case{-2.5, -2.5f}, Case{kMax, kMax},
                          Case{0x1.fffffefffffffp127, kMax}, Case{-0x1.fffffefffffffp127, -kMax},
                          Case{0x1.ffffffp127, kInf}, Case{1e300, kInf}, Case{-1e300, -kInf},
                          Case{1e-300, 0.0f}}) {
        EXPECT_EQ(ombrix::NarrowToSingle(c.value), c.expected) << c.value;
    }
    EXPECT_TRUE(std::isnan(ombrix::NarrowToSingle(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
