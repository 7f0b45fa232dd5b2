// The fault matrix in its bounded form: every fault gaugesim injects, with every answer to the
// handshake question, in batch and adhesion downloads, each with a cancel at a drawn moment or
// none. Seeded: a failure names its combination, and the same seed draws it again.
#include <gtest/gtest.h>

#include "fault_matrix.h"
#include "gaugesim/gauge_config.h"

namespace reliability {
namespace {

constexpr std::uint64_t kFaultChoices = gaugesim::kFaultKinds.size() + 1;  // and none

struct MatrixCase {
    MatrixKind kind;
    std::uint32_t seed;
    std::uint64_t count;  // each fault with each answer the matrix draws from
};

class FaultMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(FaultMatrix, EveryCombinationEndsAsTheProtocolSays) {
    const MatrixCase& m = GetParam();
    const MatrixTally tally = run_matrix(m.kind, m.seed, m.count);
    EXPECT_EQ(tally.run, m.count);
    EXPECT_EQ(tally.passed, tally.run);
}

INSTANTIATE_TEST_SUITE_P(
    Bounded, FaultMatrix,
    ::testing::Values(MatrixCase{MatrixKind::batch_before_handshake, 20261215, 2 * kFaultChoices},
                      MatrixCase{MatrixKind::batch_after_handshake, 20261216, 3 * kFaultChoices},
                      MatrixCase{MatrixKind::adhesion, 20261217, kFaultChoices}),
    [](const ::testing::TestParamInfo<MatrixCase>& info) {
        switch (info.param.kind) {
            case MatrixKind::batch_before_handshake: return std::string("BatchBeforeAnyHandshake");
            case MatrixKind::batch_after_handshake: return std::string("BatchAfterAHandshake");
            case MatrixKind::adhesion: return std::string("Adhesion");
        }
        return std::string();
    });

}  // namespace
}  // namespace reliability
