// The fault matrix: one download through the library's exported functions from a gauge that
// gaugesim runs in this process, with one injected fault and a cancel at a chosen moment, checked
// against the outcome the protocol gives that combination.
//
// Each combination is drawn from a seed, so that a failing one can be run again alone. The
// handshake belongs to the gauge of each download: every download asks its own gauge, and a matrix
// that runs after a gauge has confirmed it expects the same outcomes as one that runs before any
// gauge did. Every test case runs in a process of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "gaugesim/gauge_config.h"
#include "gaugesim/gauge_events.h"

namespace reliability {

enum class Family { batch, adhesion };

// Which downloads a matrix draws, and the state of the handshake flag it runs in.
enum class MatrixKind {
    batch_before_handshake,  // no gauge has confirmed the handshake: gauges answer no or nothing
    batch_after_handshake,   // a gauge confirmed it first, which no later download may feel:
                             // gauges answer yes, no or nothing
    adhesion,                // testers; the handshake question is never asked
};

// The kind's name in test names and failure messages: "BatchBeforeAnyHandshake" and so on.
std::string matrix_kind_name(MatrixKind kind);
// How GoogleTest prints a kind (in place of a dump of its bytes).
void PrintTo(MatrixKind kind, std::ostream* out);

struct Combination {
    Family family = Family::batch;
    ombrix::gaugesim::HandshakeAnswer handshake = ombrix::gaugesim::HandshakeAnswer::no;
    std::optional<ombrix::gaugesim::Fault> fault;
    // Cancel once the gauge has sent this many packets (held there until the download returned),
    // or, where the download ends before that, right after it has returned; none: no cancel.
    std::optional<std::uint32_t> cancel_after;
    bool handshake_flag = false;  // a gauge confirmed the handshake in an earlier download

    std::string describe() const;
};

// What the file named for the download holds afterwards. The file already holds an earlier run's
// bytes and is also the file to remove first.
enum class FileOutcome {
    absent,     // removed at the start, nothing written in its place
    reference,  // exactly what the download without faults wrote
};

struct Expectation {
    std::int32_t result = 0;  // the download's result; OMBRIX_E_CANCELLED for every cancel
    FileOutcome file = FileOutcome::absent;
    // The last adhesion packet overtook the one before it: the download is complete when one pass
    // handles both, and ends as lost (-206, no file) when the last comes in a pass of its own.
    bool may_be_lost = false;
    // The download waits for a cancel whatever the gauge does now; `terminal` (if any, with its
    // count) is the gauge's last event before that, so that the test cancels a quiet download.
    bool hangs = false;
    std::optional<ombrix::gaugesim::EventKind> terminal;
    std::uint64_t terminal_count = 1;
    // The download certainly has not ended once the gauge has sent this many packets (and at least
    // this many will be sent): a cancel there is sure to find it running.
    std::uint32_t pausable = 0;
};

// The number of packets the gauge sends without faults: the answer to the handshake question
// (unless silent), then the whole batch response; or the tester's header and data packets.
std::uint32_t clean_packet_count(Family family, ombrix::gaugesim::HandshakeAnswer handshake);

// The whole responses the gauge sends without faults: the answer to the handshake question (unless
// silent), then the response to the download request.
std::uint64_t responses(Family family, ombrix::gaugesim::HandshakeAnswer handshake);

Expectation expect(const Combination& c, std::int32_t reference_result);

// One combination of the matrix's kind, drawn from `random`.
Combination draw(MatrixKind kind, std::mt19937& random);

// The gauge option for `c` (memory, identity, handshake, fault).
std::string gauge_option(const Combination& c);

// Downloads from the same gauge without faults: what every combination is compared with.
struct Reference {
    std::int32_t result = 0;
    std::string file;  // the saved document or the adhesion data file
    std::uint64_t packets = 0;
};
Reference run_reference(Family family, ombrix::gaugesim::HandshakeAnswer handshake);

// Runs `c` and checks its outcome with GoogleTest assertions; true when every check passed.
bool run_combination(const Combination& c, const Reference& reference);

struct MatrixTally {
    std::uint64_t run = 0;
    std::uint64_t passed = 0;
};

// Runs combinations drawn from `seed` until `count` have run or, with a budget, until it is spent.
// A matrix after the handshake first downloads from a gauge that confirms it.
MatrixTally run_matrix(MatrixKind kind, std::uint32_t seed, std::uint64_t count,
                       std::optional<double> budget_seconds = std::nullopt);

}  // namespace reliability
