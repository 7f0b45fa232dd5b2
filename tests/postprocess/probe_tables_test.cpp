/*
 * Pins the contents of two static tables: probe names by code, and range rows by probe code and
 * unit. One test checks the names, one checks what each range row must satisfy by itself, and the
 * last groups the range rows by key, renders each group as text and compares it with literals. The
 * grouping keeps table order, so rows that change places fail as surely as rows with wrong
 * numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/postprocess/probe_tables.h"
#include "postprocess_test_support.h"

namespace {

using ombrix::ProbeRangeRow;
using ombrix::ProbeRangeTable;
using ombrix::ProbeTypeTable;

TEST(ProbeTypeTable, CodesAreIndicesAndNamesFollowTheQNumbers) {
    ASSERT_EQ(ProbeTypeTable.size(), 42u);
    for (size_t i = 0; i < ProbeTypeTable.size(); ++i) {
        const auto& row = ProbeTypeTable[i];
        EXPECT_EQ(row.Code, static_cast<int32_t>(i));
        std::string expected =
            i == 0 ? "None" : "Q" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        // Two codes repeat the names of codes 14 and 16, where the number rule would give Q27 and
        // Q28, so a name alone does not identify a row.
        if (i == 27) expected = "Q14";
        if (i == 28) expected = "Q16";
        EXPECT_EQ(std::string(row.Name), expected) << "code " << i;
        // The name field is zero-padded to its full 20 bytes.
        for (size_t b = expected.size(); b < sizeof row.Name; ++b) {
            EXPECT_EQ(row.Name[b], '\0') << "code " << i << " byte " << b;
        }
    }
}

// Rows of one key in table order.
std::map<std::pair<int, int>, std::vector<const ProbeRangeRow*>> RowsByKey() {
    std::map<std::pair<int, int>, std::vector<const ProbeRangeRow*>> keys;
    for (const ProbeRangeRow& row : ProbeRangeTable) {
        // The key comes into being with its first row, so at this point the map holds no key
        // without rows.
        keys[{row.ProbeCode, row.Unit}].push_back(&row);
    }
    return keys;
}

std::string Rendered(const std::vector<const ProbeRangeRow*>& rows) {
    return postprocess_test::RenderRows(rows.data(), rows.size());
}

TEST(ProbeRangeTable, RowsHaveTheFixedLayoutAndPlausibleValues) {
    ASSERT_EQ(sizeof(ProbeRangeRow), 32u);
    // 40 thickness codes with 6 units of 3 rows make 720, two climate codes with 6 units of 6 rows
    // make 72, and code 25 adds one row each for units 6 and 7: 794.
    ASSERT_EQ(ProbeRangeTable.size(), 794u);
    const std::set<float> resolutions = {0.01f, 0.02f, 0.05f, 0.1f, 0.5f, 1, 2, 10, 20};
    for (const ProbeRangeRow& row : ProbeRangeTable) {
        SCOPED_TRACE(std::to_string(row.ProbeCode) + "/" + std::to_string(row.Unit));
        EXPECT_GE(row.ProbeCode, 0);
        EXPECT_LE(row.ProbeCode, 41);
        EXPECT_GE(row.Unit, 0);
        EXPECT_LE(row.Unit, 7);
        // The initialiser fills the rest of the 12 bytes with zeros, so memcmp checks the padding
        // behind the text too.
        char format[12] = "%5.2f";
        EXPECT_EQ(std::memcmp(row.Format, format, sizeof format), 0);
        // An Upper of -1 marks a row without a range; its Lower must be -1 and its resolution
        // negative.
        if (row.Upper == -1.0f) {
            EXPECT_EQ(row.Lower, -1.0f);
            EXPECT_LT(row.Resolution, 0.0f);
        } else {
            EXPECT_LT(row.Lower, row.Upper);
            EXPECT_EQ(row.Lower, std::trunc(row.Lower));
            EXPECT_EQ(row.Upper, std::trunc(row.Upper));
            EXPECT_TRUE(resolutions.count(row.Resolution)) << row.Resolution;
        }
    }
}

TEST(ProbeRangeTable, EveryKeyHasItsRangesInOrder) {
    // The range sets of the thickness probes: units 0, 1, 2 and 5; units 3 and 4 are 0..100/1 for
    // all of them.
    struct RangeSet {
        std::vector<int> codes;
        const char* mils;
        const char* microns;
        const char* millimetres;
        const char* plain;
    };
    // "0..2/0.05 2..9999/0.1 -" reads as 0 to 2 in steps of 0.05, 2 to 9999 in steps of 0.1, and
    // one empty row.
    const RangeSet sets[] = {
        {{0}, "0..1000/0.01 - -", "0..30000/1 - -", "0..30/0.01 - -", "0..999/1 - -"},
        {{1, 2, 3, 5, 6, 7, 19, 20, 21, 22, 34, 35, 36, 37, 38, 39},
         "0..2/0.05 2..9999/0.1 -", "0..50/1 50..9999/2 -", "0..2/0.01 - -", "0..999/1 - -"},
        {{4}, "0..999/0.5 - -", "0..7000/10 - -", "0..7/0.01 - -", "0..999/1 - -"},
        {{8, 9, 10, 11, 12, 13, 23}, "0..4/0.01 4..9999/0.1 -", "0..100/0.5 100..9999/2 -",
         "0..1/0.01 - -", "0..999/1 - -"},
        {{14, 15, 16, 27, 28}, "0..999/0.5 - -", "0..9999/10 - -", "0..7/0.01 - -",
         "0..999/1 - -"},
        {{17, 18}, "0..9999/1 - -", "0..9999/20 - -", "0..21/0.02 - -", "0..999/1 - -"},
        {{26}, "0..20000/1 - -", "0..9999000/1 - -", "0..999/0.01 - -", "0..100/1 - -"},
        {{29, 30, 31, 32}, "0..80/0.1 - -", "0..2000/2 - -", "0..2/0.01 - -", "0..999/1 - -"},
        {{33, 40}, "0..9999/1 - -", "0..9999/20 - -", "0..20/0.02 - -", "0..999/1 - -"},
        {{41}, "0..40/0.1 - -", "0..1000/1 - -", "0..20/0.02 - -", "0..999/1 - -"},
    };
    // The climate probes: two groups of one range and two empty rows per unit 0 to 5.
    const char* climate[] = {
        "-20..80/0.1 - - -20..80/0.1 - -",   "-999..999/0.1 - - -4..176/0.1 - -",
        "-999..999/0.1 - - 0..100/1 - -",    "0..100/0.1 - - -999..999/0.1 - -",
        "-4..176/0.1 - - -999..999/0.1 - -", "0..100/1 - - 0..100/0.1 - -",
    };

    auto keys = RowsByKey();
    std::set<int> covered;
    for (const RangeSet& set : sets) {
        for (int code : set.codes) {
            EXPECT_TRUE(covered.insert(code).second) << "code " << code << " in two sets";
            // Indexed by unit, so the text for unit 5 comes after the two that these probes share
            // for units 3 and 4.
            const char* expected[] = {set.mils, set.microns, set.millimetres,
                                      "0..100/1 - -", "0..100/1 - -", set.plain};
            for (int unit = 0; unit < 6; ++unit) {
                EXPECT_EQ(Rendered(keys[{code, unit}]), expected[unit])
                    << "code " << code << " unit " << unit;
            }
            // Asked with count, because operator[] would add the missing keys and upset the total
            // at the end.
            EXPECT_EQ(keys.count({code, 6}) + keys.count({code, 7}), 0u) << "code " << code;
        }
    }
    for (int code : {24, 25}) {
        covered.insert(code);
        for (int unit = 0; unit < 6; ++unit) {
            EXPECT_EQ(Rendered(keys[{code, unit}]), climate[unit])
                << "code " << code << " unit " << unit;
        }
    }
    EXPECT_EQ(keys.count({24, 6}) + keys.count({24, 7}), 0u);
    // These two keys are the 2 added to 42 * 6 = 252 in the final count.
    EXPECT_EQ(Rendered(keys[{25, 6}]), "-100..100/0.1");
    EXPECT_EQ(Rendered(keys[{25, 7}]), "-176..176/0.1");
    EXPECT_EQ(covered.size(), 42u);
    // Nothing but the keys checked above.
    EXPECT_EQ(keys.size(), 42u * 6 + 2);
}

}  // namespace
