#include <gtest/gtest.h>

#include <string>

#include "lib/postprocess/range_selection.h"
#include "postprocess_test_support.h"

namespace {

using ombrix::getRandR;
using ombrix::probeGetRoundedReading;
using ombrix::RangeSelection;
using postprocess_test::RecordedLog;

constexpr const char* kListFull = "getRandR: size too small count = [5]\n";

TEST(RangeSelection, StartsWithAnEmptyListForAUnitNoRequestUses) {
    const RangeSelection fresh;
    EXPECT_EQ(fresh.probe, 0);
    EXPECT_EQ(fresh.unit, 8);
    EXPECT_EQ(fresh.rows[0], nullptr);
}

TEST(RangeSelection, WalksTheTableOnlyWhenTheKeyChanges) {
    RangeSelection selection;
    RecordedLog log;
    struct Step {
        int code;
        int unit;
        int32_t result;
        const char* printed;
        const char* rows;
        bool cached;  // the list stays exactly as it was
    };
    const Step steps[] = {
        // Probe 0 and unit 0 is not the remembered key: the load state's unit is 8.
        {0, 0, 3, "", "0..1000/0.01 - -", false},
        {0, 0, 0, "", "0..1000/0.01 - -", true},
        {2, 0, 3, "", "0..2/0.05 2..9999/0.1 -", false},
        // The climate probes have six rows per unit; the list takes five and says so.
        {24, 0, 5, kListFull, "-20..80/0.1 - - -20..80/0.1 -", false},
        {24, 0, 0, "", "-20..80/0.1 - - -20..80/0.1 -", true},
        {24, 1, 5, kListFull, "-999..999/0.1 - - -4..176/0.1 -", false},
        {24, 6, 0, "", "", false},
        {24, 6, 0, "", "", true},
        {42, 0, 0, "", "", false},
        {25, 6, 1, "", "-100..100/0.1", false},
        {25, 7, 1, "", "-176..176/0.1", false},
        {2, 0, 3, "", "0..2/0.05 2..9999/0.1 -", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.code) + "/" + std::to_string(step.unit));
        const ombrix::ProbeRangeRow* const before = selection.rows[0];
        const int32_t result = probeGetRoundedReading(selection, step.code, step.unit, log);
        EXPECT_EQ(log.Take(), step.printed);
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(postprocess_test::RenderSelection(selection), step.rows);
        EXPECT_EQ(selection.probe, step.code);
        EXPECT_EQ(selection.unit, step.unit);
        if (step.cached) {
            EXPECT_EQ(selection.rows[0], before);
        }
    }
}

TEST(RangeSelection, GetRandRSelectsEveryTimeItIsCalled) {
    RangeSelection selection;
    RecordedLog log;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(getRandR(selection, 25, 3, log), 5);
        EXPECT_EQ(log.Take(), kListFull);
        EXPECT_EQ(postprocess_test::RenderSelection(selection), "0..100/0.1 - - -999..999/0.1 -");
    }
    // Rows point into the table itself, in table order.
    EXPECT_EQ(getRandR(selection, 41, 1, log), 3);
    EXPECT_EQ(selection.rows[0]->ProbeCode, 41);
    EXPECT_LT(selection.rows[0], selection.rows[1]);
    EXPECT_LT(selection.rows[1], selection.rows[2]);
    EXPECT_EQ(selection.rows[3], nullptr);
}

// Each run has a selection of its own: what one run selected never stands in for another's key.
TEST(RangeSelection, SelectionsAreIndependent) {
    RangeSelection first, second;
    EXPECT_EQ(probeGetRoundedReading(first, 2, 0, ombrix::DiscardedLog()), 3);
    EXPECT_EQ(probeGetRoundedReading(second, 2, 0, ombrix::DiscardedLog()), 3)
        << "the second selection walks the table for itself";
    EXPECT_EQ(postprocess_test::RenderSelection(second), "0..2/0.05 2..9999/0.1 -");
}

}  // namespace
