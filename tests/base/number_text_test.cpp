#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/number_text.h"
#include "base/white_space.h"

namespace {

// The tests run in the classic locale, so strtod and printf are the reference.
TEST(ClassicNumbers, ParseReadsWhatStrtodReads) {
    for (const char* text : {
             "1.5", "  -2.25", "\t\n\v\f\r7", "+3", "-0", ".5", "5.", "1e3", "1E-3", "1e", "1e+",
             "1.5abc", "1,5", "abc", "", " ", "+", "-", "--1", "+-1", "- 1", ".", "e5",
             "0x1A", "0X1p4", "0x.8", "0x1.8p1", "0x", "0xg", "-0x10", "inf", "-Infinity", "nan",
             "1e400", "-1e400", "1e-400", "1e-310", "0x1p2000", "0x1p-2000", "0.000001e-320",
             "123456789012345678901234567890", "0.1", "45.26", "1.234", "00012.50", " 21.35",
             "-4.0e1x", "n/a",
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

// atoi, "%d" and "%ld" read whole numbers alike; beyond 32 bits the value is held at the limit.
TEST(ClassicNumbers, WholeNumbersReadAsTheRuntimeReadsThem) {
    struct Case {
        const char* text;
        int32_t value;
        bool number;  // a number starts the text (after white space)
        size_t end;   // where its digits end
    };
    for (const Case& c : {
             Case{"42", 42, true, 2},
             Case{"  -17abc", -17, true, 5},
             Case{"\t\n\v\f\r+8", 8, true, 7},
             Case{"0012", 12, true, 4},
             Case{"abc", 0, false, 0},
             Case{"- 5", 0, false, 0},
             Case{"+-5", 0, false, 0},
             Case{"", 0, false, 0},
             Case{"   ", 0, false, 0},
             Case{"2147483647", 2147483647, true, 10},
             Case{"2147483648", 2147483647, true, 10},
             Case{"-2147483648", -2147483647 - 1, true, 11},
             Case{"99999999999", 2147483647, true, 11},
             Case{"-99999999999", -2147483647 - 1, true, 12},
             Case{"000000000000000000000000000007", 7, true, 30},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ombrix::ParseClassicInt(c.text), c.value);
        const std::string_view text(c.text);
        const auto narrow = ombrix::ScanClassicInt(text, ombrix::SkipClassicSpace(text));
        ASSERT_EQ(narrow.has_value(), c.number);
        // The serial numbers of gauges come as 16-bit text and read the same.
        const std::u16string wide(text.begin(), text.end());
        const std::u16string_view wide_view(wide);
        const auto wide_number =
            ombrix::ScanClassicInt(wide_view, ombrix::SkipClassicSpace(wide_view));
        ASSERT_EQ(wide_number.has_value(), c.number);
        if (!c.number) continue;
        EXPECT_EQ(narrow->value, c.value);
        EXPECT_EQ(narrow->end, c.end);
        EXPECT_EQ(wide_number->value, c.value);
        EXPECT_EQ(wide_number->end, c.end);
    }
    // No white space is skipped by the scan itself, and it starts where it is told.
    EXPECT_FALSE(ombrix::ScanClassicInt(std::string_view(" 5")));
    EXPECT_EQ(ombrix::ScanClassicInt(std::string_view("B12s3"), 1)->end, 3u);
}

TEST(ClassicNumbers, WhiteSpaceIsTheClassicLocales) {
    for (int c = 0; c < 256; ++c) {
        const bool expected = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
                              c == '\r';
        EXPECT_EQ(ombrix::IsClassicSpace(static_cast<char>(c)), expected) << c;
        EXPECT_EQ(ombrix::IsClassicSpace(static_cast<char16_t>(c)), expected) << c;
    }
    // Wide white space of other kinds is not skipped: "%ld" stops there.
    EXPECT_FALSE(ombrix::IsClassicSpace(u'\u00a0'));
    EXPECT_FALSE(ombrix::IsClassicSpace(u'\u3000'));
    EXPECT_EQ(ombrix::TrimClassicSpace(" \t yes \r\n"), "yes");
    EXPECT_EQ(ombrix::TrimClassicSpace(" \v\f "), "");
    EXPECT_EQ(ombrix::TrimClassicSpace("a b"), "a b");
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
