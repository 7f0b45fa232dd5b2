#include "fault_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

#include "end_to_end_support.h"
#include "gaugesim/gauge_firmware.h"
#include "gaugesim/gauge_option.h"
#include "gaugesim/kr41_packet.h"
#include "in_process_simulator.h"
#include "lib/OmbrixDll.h"
#include "process_resources.h"

namespace reliability {

namespace {

namespace fs = std::filesystem;
using ombrix::gaugesim::EventKind;
using ombrix::gaugesim::FaultKind;
using ombrix::gaugesim::HandshakeAnswer;

// Far beyond any sound download or cancel; only a hang reaches it.
constexpr std::chrono::seconds kBound{60};

constexpr int32_t kCancelled = OMBRIX_E_CANCELLED;
constexpr int32_t kNotWellFormed = OMBRIX_E_DOCUMENT_FAILED;
constexpr int32_t kLost = OMBRIX_E_PACKETS_LOST;

const std::string kThicknessMemory = std::string(OMBRIX_END_TO_END_SAMPLES) + "/thickness_download.xml";
const std::string kTesterMemory =
    std::string(OMBRIX_END_TO_END_DATA) + "/reliability/adhesion_PX-A_40_records.px.dat";
constexpr int32_t kThicknessProduct = 17;
constexpr int32_t kThicknessSerial = 1001;
constexpr int32_t kTesterProduct = 2;
constexpr int32_t kTesterSerial = 812;

const char* handshake_name(HandshakeAnswer h) {
    switch (h) {
        case HandshakeAnswer::yes: return "yes";
        case HandshakeAnswer::no: return "no";
        case HandshakeAnswer::silent: return "silent";
    }
    return "?";
}

// What each packet of a clean response is, in the order the gauge sends them.
enum class Slot { data_response, start, chunk, progress, end, header, data };

std::vector<Slot> packet_layout(Family family, HandshakeAnswer handshake) {
    ombrix::gaugesim::GaugeConfig config;
    std::string error;
    Combination clean;
    clean.family = family;
    clean.handshake = handshake;
    if (!ombrix::gaugesim::parse_gauge_option(gauge_option(clean), config, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    std::vector<Slot> layout;
    const auto chunks_of = [](std::size_t bytes) {
        return (bytes + ombrix::gaugesim::kPayloadSize - 1) / ombrix::gaugesim::kPayloadSize;
    };
    if (family == Family::adhesion) {
        layout.push_back(Slot::header);
        layout.insert(layout.end(), config.memory.adhesion->data_packet_count(), Slot::data);
        return layout;
    }
    if (handshake != HandshakeAnswer::silent) {
        const std::size_t text = ombrix::gaugesim::handshake_document(handshake == HandshakeAnswer::yes).size();
        layout.insert(layout.end(), 2 + chunks_of(text), Slot::data_response);
    }
    layout.push_back(Slot::start);
    const std::size_t chunks = chunks_of(config.memory.document.size());
    for (std::size_t i = 1; i <= chunks; ++i) {
        layout.push_back(Slot::chunk);
        if (config.progress_interval != 0 && i % config.progress_interval == 0) {
            layout.push_back(Slot::progress);
        }
    }
    layout.push_back(Slot::end);
    return layout;
}

// Holds the gauge once it has sent its Nth packet, until released: the download can then neither
// end nor go on, and a cancel finds it running. The state is shared with the listener, which the
// gauge may still be calling when the test lets go.
class GaugeHold {
public:
    GaugeHold(ombrix::gaugesim::GaugeEvents& events, std::uint64_t n) : state_(std::make_shared<State>()) {
        events.set_listener([state = state_, n](const ombrix::gaugesim::GaugeEvent& event) {
            if (event.kind != EventKind::packet_sent) return;
            std::unique_lock<std::mutex> lock(state->mutex);
            if (++state->sent != n) return;
            state->reached = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
        });
    }
    ~GaugeHold() { release(); }
    GaugeHold(const GaugeHold&) = delete;
    GaugeHold& operator=(const GaugeHold&) = delete;

    bool wait_reached() {
        std::unique_lock<std::mutex> lock(state_->mutex);
        return state_->changed.wait_for(lock, kBound, [&] { return state_->reached; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::uint64_t sent = 0;
        bool reached = false;
        bool released = false;
    };
    std::shared_ptr<State> state_;
};

int32_t download(Family family, OmbrixDeviceHandle device, const fs::path& file) {
    const std::string path = file.string();
    if (family == Family::batch) {
        return fnTarnelM40Download(device, path.c_str(), 0, kThicknessProduct, path.c_str(), nullptr,
                                   nullptr);
    }
    return fnTarnelPXDownload(device, path.c_str(), 0, kTesterProduct, kTesterSerial, path.c_str(),
                              nullptr, nullptr);
}

OmbrixDeviceHandle open_gauge(Family family) {
    OmbrixDeviceHandle device = nullptr;
    if (family == Family::batch) {
        fnTarnelOpenDevice(GAUGE_VENDOR_ID, kThicknessProduct, kThicknessSerial, &device);
    } else {
        fnTarnelOpenDevice(GAUGE_VENDOR_ID, kTesterProduct, kTesterSerial, &device);
    }
    return device;
}

void check_file(FileOutcome outcome, const fs::path& folder, const fs::path& file,
                const Reference& reference) {
    // Nothing but the file itself may be left in the folder: no temporary of a half-done save.
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path(), file) << "left behind: " << entry.path();
    }
    if (outcome == FileOutcome::absent) {
        EXPECT_FALSE(fs::exists(file)) << "the earlier run's file or a new one is there";
        return;
    }
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(end_to_end_test::ReadBytes(file), reference.file);
}

int test_parts() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

bool failed_since(int parts) {
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = parts; i < result->total_part_count(); ++i) {
        if (result->GetTestPartResult(i).failed()) return true;
    }
    return false;
}

}  // namespace

std::string Combination::describe() const {
    std::string out = family == Family::batch ? "batch" : "adhesion";
    out += std::string(", handshake ") + handshake_name(handshake);
    out += handshake_flag ? " (after a gauge that confirmed it)" : "";
    if (fault) {
        out += std::string(", fault ") + ombrix::gaugesim::fault_kind_info(fault->kind).name;
        if (ombrix::gaugesim::fault_kind_info(fault->kind).counted) out += ":" + std::to_string(fault->packet);
    } else {
        out += ", no fault";
    }
    out += cancel_after ? ", cancel after " + std::to_string(*cancel_after) + " packets" : ", no cancel";
    return out;
}

std::string gauge_option(const Combination& c) {
    std::string option = c.family == Family::batch
                             ? "pid=17,sn=" + std::to_string(kThicknessSerial) + ",memory=" + kThicknessMemory
                             : "pid=2,memory=" + kTesterMemory;
    option += std::string(",handshake=") + handshake_name(c.handshake);
    if (c.fault) {
        const auto& info = ombrix::gaugesim::fault_kind_info(c.fault->kind);
        option += std::string(",fault=") + info.name;
        if (info.counted) option += ":" + std::to_string(c.fault->packet);
    }
    return option;
}

std::uint64_t responses(Family family, HandshakeAnswer handshake) {
    return family == Family::batch && handshake != HandshakeAnswer::silent ? 2 : 1;
}

std::uint32_t clean_packet_count(Family family, HandshakeAnswer handshake) {
    return static_cast<std::uint32_t>(packet_layout(family, handshake).size());
}

Expectation expect(const Combination& c, std::int32_t reference_result) {
    const std::vector<Slot> layout = packet_layout(c.family, c.handshake);
    const auto total = static_cast<std::uint32_t>(layout.size());
    const bool batch = c.family == Family::batch;
    // The gauge waits for acknowledgements and sends again; the library acknowledges and passes
    // gaps over only when this download's gauge has confirmed the handshake, whatever an earlier
    // gauge said.
    const bool gauge_agreed = batch && c.handshake == HandshakeAnswer::yes;

    Expectation e;
    const std::uint64_t done = responses(c.family, c.handshake);
    const auto succeeds = [&](FileOutcome file, std::uint32_t last_packet) {
        e.result = batch ? reference_result : 0;
        e.file = file;
        e.pausable = last_packet - 1;
    };
    // The download ends by itself with `result` once the gauge has sent `last_packet` packets.
    const auto fails = [&](std::int32_t result, std::uint32_t last_packet) {
        e.result = result;
        e.file = FileOutcome::absent;
        e.pausable = last_packet - 1;
    };
    const auto hangs = [&](std::optional<EventKind> terminal, std::uint64_t count, std::uint32_t sent) {
        e.result = kCancelled;
        e.file = FileOutcome::absent;
        e.hangs = true;
        e.terminal = terminal;
        e.terminal_count = count;
        e.pausable = sent;
    };

    if (!c.fault) {
        succeeds(FileOutcome::reference, total);
        return e;
    }
    const std::uint32_t n = c.fault->packet;
    const Slot slot = n >= 1 && n <= total ? layout[n - 1] : Slot::end;
    // What follows the packet; the end has nothing behind it, which `data_response` stands for.
    const Slot next = n < total ? layout[n] : Slot::data_response;
    // Whether a chunk comes after the packet: only a later chunk shows a gap.
    const bool chunk_follows = std::find(layout.begin() + std::min<std::size_t>(n, layout.size()),
                                         layout.end(), Slot::chunk) != layout.end();
    switch (c.fault->kind) {
        case FaultKind::drop:
            if (!batch) {
                // Without the header or the last packet the response never ends; without any
                // other packet it is lost, whatever came behind it.
                if (slot == Slot::header || n == total) {
                    hangs(EventKind::response_done, done, total - 1);
                } else {
                    fails(kLost, total - 1);
                }
            } else if (gauge_agreed) {
                succeeds(FileOutcome::reference, total);  // the lost packet comes again
            } else if (slot == Slot::start || slot == Slot::progress) {
                succeeds(FileOutcome::reference, total - 1);
            } else if (slot == Slot::end) {
                hangs(EventKind::response_done, done, total - 1);
            } else if (chunk_follows) {
                fails(kLost, n);  // the next chunk shows the gap
            } else {
                // The end comes right after the lost last chunk: the text so far is no document.
                fails(kNotWellFormed, n);
            }
            break;
        case FaultKind::repeat:
            // A packet already taken is taken no more: a chunk by its number, an adhesion header
            // or data packet by its index.
            succeeds(FileOutcome::reference, total);
            break;
        case FaultKind::swap:
            if (!batch) {
                // Data packets are put in index order, and one that comes before the header waits
                // for it. The last packet ends the response: the one it overtook counts only when
                // both are handled in one pass, and otherwise is missing. It goes out one packet
                // early.
                if (n + 1 == total) {
                    succeeds(FileOutcome::reference, total - 1);
                    e.may_be_lost = true;
                } else {
                    succeeds(FileOutcome::reference, total);
                }
            } else if (gauge_agreed || slot == Slot::progress || slot == Slot::end ||
                       next == Slot::progress) {
                succeeds(FileOutcome::reference, total);
            } else {
                fails(kLost, n);  // the chunk behind shows the gap
            }
            break;
        case FaultKind::stall:
            hangs(EventKind::stalled, 1, n);
            break;
        case FaultKind::disconnect:
            // A gauge that has gone ends the download as cancelled, without anyone cancelling.
            e.result = kCancelled;
            e.file = FileOutcome::absent;
            e.pausable = n;
            break;
        case FaultKind::never_answer:
            hangs(EventKind::request, batch && c.handshake != HandshakeAnswer::silent ? 2 : 1, 0);
            break;
        case FaultKind::never_accept:
            hangs(std::nullopt, 0, 0);
            break;
        case FaultKind::malformed:
            if (batch) fails(kNotWellFormed, total);
            else succeeds(FileOutcome::reference, total);
            break;
    }
    return e;
}

namespace {

constexpr std::array<HandshakeAnswer, 3> kAllAnswers = {HandshakeAnswer::yes, HandshakeAnswer::no,
                                                        HandshakeAnswer::silent};
constexpr std::array<HandshakeAnswer, 2> kWithoutYes = {HandshakeAnswer::no, HandshakeAnswer::silent};

// Combinations whose outcome hangs on thread timing are not drawn. A pass over the queue handles
// packets by type, lower codes first: the end packet overtaking the last chunk, or the first chunk
// overtaking the start packet, gives another outcome when both are handled in one pass.
bool racy(const Combination& c, const std::vector<Slot>& layout) {
    if (!c.fault || c.fault->kind != FaultKind::swap || c.family == Family::adhesion) return false;
    const std::uint32_t n = c.fault->packet;
    if (c.handshake == HandshakeAnswer::yes || n == 0 || n >= layout.size()) return false;
    return layout[n - 1] == Slot::start || layout[n] == Slot::end;
}

Combination draw_indexed(MatrixKind kind, std::uint64_t index, std::mt19937& random) {
    Combination c;
    c.family = kind == MatrixKind::adhesion ? Family::adhesion : Family::batch;
    c.handshake_flag = kind == MatrixKind::batch_after_handshake;
    // Faults and answers take turns, so that a short run still has every pair; the packet and the
    // moment of the cancel are drawn.
    constexpr std::uint64_t kFaultChoices = ombrix::gaugesim::kFaultKinds.size() + 1;
    const std::uint64_t fault_index = index % kFaultChoices;
    const std::uint64_t answer_index = index / kFaultChoices;
    if (kind == MatrixKind::batch_before_handshake) {
        c.handshake = kWithoutYes[answer_index % kWithoutYes.size()];
    } else {
        c.handshake = kAllAnswers[answer_index % kAllAnswers.size()];
    }
    const std::vector<Slot> layout = packet_layout(c.family, c.handshake);
    const auto total = static_cast<std::uint32_t>(layout.size());
    // Faults on packets go into the response to the download request: the answer to the
    // handshake question is the data response handlers' concern, and stall and disconnect cover
    // it below.
    const std::uint32_t first = static_cast<std::uint32_t>(
        std::find_if(layout.begin(), layout.end(), [](Slot s) { return s != Slot::data_response; }) -
        layout.begin()) + 1;
    if (fault_index != 0) {
        ombrix::gaugesim::Fault fault;
        fault.kind = ombrix::gaugesim::kFaultKinds[fault_index - 1].kind;
        for (;;) {
            if (fault.kind == FaultKind::stall || fault.kind == FaultKind::disconnect) {
                fault.packet = std::uniform_int_distribution<std::uint32_t>(1, total - 1)(random);
            } else if (ombrix::gaugesim::fault_kind_info(fault.kind).counted) {
                fault.packet = std::uniform_int_distribution<std::uint32_t>(first, total)(random);
            }
            c.fault = fault;
            if (!racy(c, layout)) break;
        }
    }
    if (std::uniform_int_distribution<int>(0, 3)(random) != 0) {
        c.cancel_after = std::uniform_int_distribution<std::uint32_t>(1, total)(random);
    }
    return c;
}

}  // namespace

std::string matrix_kind_name(MatrixKind kind) {
    switch (kind) {
        case MatrixKind::batch_before_handshake: return "BatchBeforeAnyHandshake";
        case MatrixKind::batch_after_handshake: return "BatchAfterAHandshake";
        case MatrixKind::adhesion: return "Adhesion";
    }
    return "Unknown";
}

void PrintTo(MatrixKind kind, std::ostream* out) { *out << matrix_kind_name(kind); }

Combination draw(MatrixKind kind, std::mt19937& random) {
    return draw_indexed(kind, random(), random);
}

Reference run_reference(Family family, HandshakeAnswer handshake) {
    Reference reference;
    Combination clean;
    clean.family = family;
    clean.handshake = handshake;
    end_to_end_test::ScratchFolder scratch("reliability");
    end_to_end_test::InProcessSimulator simulator({gauge_option(clean)});
    const OmbrixDeviceHandle device = open_gauge(family);
    EXPECT_NE(device, nullptr);
    if (!device) return reference;
    const fs::path file = scratch / "reference";
    reference.result = download(family, device, file);
    EXPECT_GE(reference.result, 0);
    if (fs::exists(file)) reference.file = end_to_end_test::ReadBytes(file);
    EXPECT_FALSE(reference.file.empty());
    // The gauge records a packet once its send has returned, and counts the last one only when
    // the host has not closed the gauge by then: the download may well be quicker.
    const std::uint32_t expected = clean_packet_count(family, handshake);
    ombrix::gaugesim::GaugeEvents& events = simulator.gauge(0).events();
    EXPECT_TRUE(events.wait_for(EventKind::packet_sent, expected - 1, kBound));
    reference.packets = events.count(EventKind::packet_sent);
    EXPECT_TRUE(reference.packets == expected - 1 || reference.packets == expected)
        << reference.packets << " packets, not " << expected;
    return reference;
}

bool run_combination(const Combination& c, const Reference& reference) {
    SCOPED_TRACE(c.describe());
    const int parts = test_parts();
    const Expectation e = expect(c, reference.result);
    const ProcessResources before = current_resources();
    {
        end_to_end_test::ScratchFolder scratch("reliability");
        const fs::path file = scratch / "download";
        end_to_end_test::WriteBytes(file, "an earlier run's file\r\n");
        end_to_end_test::InProcessSimulator simulator({gauge_option(c)});
        ombrix::gaugesim::GaugeEvents& events = simulator.gauge(0).events();
        const bool hold = c.cancel_after && *c.cancel_after <= e.pausable;
        std::optional<GaugeHold> gauge_hold;
        if (hold) gauge_hold.emplace(events, *c.cancel_after);

        const OmbrixDeviceHandle device = open_gauge(c.family);
        EXPECT_NE(device, nullptr);
        if (!device) return false;
        std::future<int32_t> running =
            std::async(std::launch::async, [&] { return download(c.family, device, file); });
        const auto ended = [&] { return running.wait_for(kBound) == std::future_status::ready; };

        if (hold) {
            EXPECT_TRUE(gauge_hold->wait_reached()) << "the gauge never sent that many packets";
            EXPECT_EQ(fnTarnelCancelIO(), 0);
        } else if (e.hangs) {
            if (e.terminal) {
                EXPECT_TRUE(events.wait_for(*e.terminal, e.terminal_count, kBound))
                    << ombrix::gaugesim::event_kind_name(*e.terminal);
                EXPECT_NE(running.wait_for(std::chrono::seconds(0)), std::future_status::ready)
                    << "ended without a cancel";
                EXPECT_EQ(fnTarnelCancelIO(), 0);
            } else {
                // Nothing tells when the session has begun: cancel until it has ended.
                const auto limit = std::chrono::steady_clock::now() + kBound;
                do {
                    fnTarnelCancelIO();
                } while (running.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready &&
                         std::chrono::steady_clock::now() < limit);
            }
        }
        const bool done = ended();
        EXPECT_TRUE(done) << "the download did not end";
        if (gauge_hold) gauge_hold->release();
        if (!done) {
            // Free the test from a hang: the failure is recorded already.
            fnTarnelCancelIO();
            running.wait();
            return false;
        }
        const int32_t result = running.get();
        const bool cancelled = hold || e.hangs;
        const bool lost = !cancelled && e.may_be_lost && result == kLost;
        EXPECT_EQ(result, cancelled ? kCancelled : lost ? kLost : e.result);
        // A cancel after the end touches nothing: the next download must not feel it either.
        if (!cancelled && c.cancel_after) {
            EXPECT_EQ(fnTarnelCancelIO(), 0);
        }
        check_file(cancelled || lost ? FileOutcome::absent : e.file, scratch.path(), file, reference);
    }
    const ProcessResources after = current_resources();
    EXPECT_EQ(after.threads, before.threads) << "threads left behind";
    EXPECT_EQ(after.descriptors, before.descriptors) << "descriptors left behind";
    return !failed_since(parts);
}

MatrixTally run_matrix(MatrixKind kind, std::uint32_t seed, std::uint64_t count,
                       std::optional<double> budget_seconds) {
    MatrixTally tally;
    std::mt19937 random(seed);
    const Family family = kind == MatrixKind::adhesion ? Family::adhesion : Family::batch;
    // The first download also creates the session lock, which the process keeps.
    const Reference reference = run_reference(
        family, kind == MatrixKind::batch_after_handshake ? HandshakeAnswer::yes : HandshakeAnswer::no);
    if (::testing::Test::HasFailure()) return tally;
    const auto start = std::chrono::steady_clock::now();
    const auto spent = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        if (budget_seconds && spent() >= *budget_seconds) break;
        const Combination c = draw_indexed(kind, i, random);
        ++tally.run;
        if (run_combination(c, reference)) ++tally.passed;
    }
    std::cout << "fault matrix, seed " << seed << ": " << tally.run << " combinations run, "
              << tally.passed << " passed, in " << static_cast<int>(spent()) << " s" << std::endl;
    ::testing::Test::RecordProperty("combinations_run", std::to_string(tally.run));
    ::testing::Test::RecordProperty("combinations_passed", std::to_string(tally.passed));
    return tally;
}

}  // namespace reliability
