// The fault matrix in its bounded form: every fault gaugesim injects, with every answer to the
// handshake question, in batch and adhesion downloads, each with a cancel at a drawn moment or
// none. Seeded: a failure names its combination, and the same seed draws it again.
#include <gtest/gtest.h>

#include "fault_matrix.h"
#include "gaugesim/gauge_config.h"

namespace reliability {
namespace {

constexpr std::uint64_t kFaultChoices = ombrix::gaugesim::kFaultKinds.size() + 1;  // and none

struct MatrixCase {
    MatrixKind kind;
    std::uint32_t seed;
    std::uint64_t count;  // each fault with each answer the matrix draws from
};

void PrintTo(const MatrixCase& m, std::ostream* out) {
    *out << matrix_kind_name(m.kind) << ", seed " << m.seed << ", " << m.count << " combinations";
}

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
        return matrix_kind_name(info.param.kind);
    });

// A gauge that goes away in the middle (cable pulled) used to leave the download waiting for a
// cancel: the device hands over one empty report and then never completes a read. It ends by
// itself, as cancelled, with no file.
TEST(GaugeGoesAway, TheDownloadEndsByItselfAsCancelled) {
    using ombrix::gaugesim::FaultKind;
    using ombrix::gaugesim::HandshakeAnswer;
    struct Case {
        Family family;
        HandshakeAnswer handshake;
        std::uint32_t after;  // packets sent before the gauge goes
    };
    const Case cases[] = {
        {Family::batch, HandshakeAnswer::no, 2},  // inside the answer to the handshake question
        {Family::batch, HandshakeAnswer::no, 40},
        {Family::batch, HandshakeAnswer::silent, 1},
        {Family::adhesion, HandshakeAnswer::no, 1},  // the header only
        {Family::adhesion, HandshakeAnswer::no, 6},  // all but the last data packet
        // The gauge that confirms the handshake goes last: the flag stays set.
        {Family::batch, HandshakeAnswer::yes, 60},
        {Family::batch, HandshakeAnswer::yes, 108},  // all but the end packet
    };
    const Reference batch = run_reference(Family::batch, HandshakeAnswer::no);
    const Reference adhesion = run_reference(Family::adhesion, HandshakeAnswer::no);
    for (const Case& c : cases) {
        Combination combination;
        combination.family = c.family;
        combination.handshake = c.handshake;
        combination.fault = ombrix::gaugesim::Fault{FaultKind::disconnect, c.after};
        EXPECT_TRUE(run_combination(combination, c.family == Family::batch ? batch : adhesion));
    }
}

}  // namespace
}  // namespace reliability
