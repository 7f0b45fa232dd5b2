#include <gtest/gtest.h>

#include <string>

#include "lib/postprocess/range_selection.h"
#include "postprocess_test_support.h"

namespace {

using ombrix::g_nSelectedProbe;
using ombrix::g_nSelectedUnit;
using ombrix::g_pSelectedRanges;
using ombrix::getRandR;
using ombrix::probeGetRoundedReading;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Read during static initialisation, before any test can have selected anything.
const int32_t kProbeAtLoad = g_nSelectedProbe;
const int32_t kUnitAtLoad = g_nSelectedUnit;
const ombrix::ProbeRangeRow* const kFirstSlotAtLoad = g_pSelectedRanges[0];

constexpr const char* kListFull = "getRandR: size too small count = [5]\n";

TEST(RangeSelection, StartsWithAnEmptyListForAUnitNoRequestUses) {
    EXPECT_EQ(kProbeAtLoad, 0);
    EXPECT_EQ(kUnitAtLoad, 8);
    EXPECT_EQ(kFirstSlotAtLoad, nullptr);
}

TEST(RangeSelection, WalksTheTableOnlyWhenTheKeyChanges) {
    postprocess_test::SelectAsAtLoad();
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
        const ombrix::ProbeRangeRow* const before = g_pSelectedRanges[0];
        CaptureStdout();
        const int32_t result = probeGetRoundedReading(step.code, step.unit);
        EXPECT_EQ(GetCapturedStdout(), step.printed);
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(postprocess_test::RenderSelection(), step.rows);
        EXPECT_EQ(g_nSelectedProbe, step.code);
        EXPECT_EQ(g_nSelectedUnit, step.unit);
        if (step.cached) {
            EXPECT_EQ(g_pSelectedRanges[0], before);
        }
    }
}

TEST(RangeSelection, GetRandRSelectsEveryTimeItIsCalled) {
    for (int round = 0; round < 2; ++round) {
        CaptureStdout();
        EXPECT_EQ(getRandR(25, 3), 5);
        EXPECT_EQ(GetCapturedStdout(), kListFull);
        EXPECT_EQ(postprocess_test::RenderSelection(), "0..100/0.1 - - -999..999/0.1 -");
    }
    // Rows point into the table itself, in table order.
    EXPECT_EQ(getRandR(41, 1), 3);
    EXPECT_EQ(g_pSelectedRanges[0]->ProbeCode, 41);
    EXPECT_LT(g_pSelectedRanges[0], g_pSelectedRanges[1]);
    EXPECT_LT(g_pSelectedRanges[1], g_pSelectedRanges[2]);
    EXPECT_EQ(g_pSelectedRanges[3], nullptr);
}

}  // namespace
