// The fault matrix as a soak: combinations drawn without end until the wall-clock budget is spent
// (OMBRIX_SOAK_SECONDS, shared by the three kinds of matrix; 180 s when unset). The seed comes
// from OMBRIX_SOAK_SEED, or from the clock, and is printed so that a failure can be drawn again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>

#include "fault_matrix.h"

namespace reliability {
namespace {

double budget_seconds() {
    const char* text = std::getenv("OMBRIX_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 180.0;
    return seconds > 0 ? seconds : 180.0;
}

std::uint32_t seed() {
    if (const char* text = std::getenv("OMBRIX_SOAK_SEED")) {
        return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    }
    return static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

class Soak : public ::testing::TestWithParam<MatrixKind> {};

TEST_P(Soak, CombinationsUntilTheBudgetIsSpent) {
    const std::uint32_t s = seed();
    std::cout << "soak seed " << s << " (OMBRIX_SOAK_SEED), " << budget_seconds() / 3 << " s" << std::endl;
    const MatrixTally tally = run_matrix(GetParam(), s, std::numeric_limits<std::uint64_t>::max(),
                                         budget_seconds() / 3);
    EXPECT_GT(tally.run, 0u);
    EXPECT_EQ(tally.passed, tally.run);
}

INSTANTIATE_TEST_SUITE_P(Matrix, Soak,
                         ::testing::Values(MatrixKind::batch_before_handshake,
                                           MatrixKind::batch_after_handshake, MatrixKind::adhesion),
                         [](const ::testing::TestParamInfo<MatrixKind>& info) {
                             return matrix_kind_name(info.param);
                         });

}  // namespace
}  // namespace reliability
