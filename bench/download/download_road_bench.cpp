// `ombrix download` of a simulated gauge beside the least a host can do, as whole processes run
// in turn (bench/process_pairs.h):
//
//   DownloadCommand  `ombrix download --out DIR --quiet` (the default outputs: the batch folders
//                    and the download document) of a thickness gauge holding 20 batches of 10,000
//                    readings, against download_floor (one thread: opens the gauge, asks once,
//                    appends every report's text with blocking reads, writes the document).
//
// The gauge is gaugesim's, served from this process on a socket of its own, answering as fast as
// the host reads. The goal: ombrix's CPU time at most 3 times the floor's. The argument is the
// number of pairs; --benchmark_filter and the other flags of Google Benchmark work as usual.
// OMBRIX_BENCH_OMBRIX=PATH measures another build of ombrix (an older one, for the figures of
// before) against the same floor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "bench/download/bench_gauge.h"
#include "bench/million_reading_document.h"
#include "bench/process_pairs.h"
#include "gaugesim/sim_server.h"
#include "gaugesim/socket_path.h"
#include "platform/posix/sim_protocol.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBatches = 20;
constexpr int kReadings = 200'000;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The gauge's document and the simulator serving it, for the whole run.
struct SimulatedGauge {
    SimulatedGauge()
        : document("download-road-bench", kBatches, ombrix_bench::ReadingDates::EpochSeconds,
                   kReadings) {
        const std::string text = FileText(document.path());
        std::optional<ombrix::gaugesim::GaugeConfig> config = ombrix_bench::BenchGaugeConfig(text);
        std::string error;
        std::optional<ombrix::gaugesim::ListeningSocket> socket = ombrix::gaugesim::ListeningSocket::open("", error);
        if (!config || !socket) return;
        // As gaugesim's command line makes it: a progress report every 64 chunks.
        config->progress_interval = ombrix::gaugesim::GaugeConfig::kDefaultProgressInterval;
        server = std::make_unique<ombrix::gaugesim::SimServer>(std::move(*socket),
                                                       std::vector<ombrix::gaugesim::GaugeConfig>{std::move(*config)});
    }
    ombrix_bench::MillionReadingDocument document;
    std::unique_ptr<ombrix::gaugesim::SimServer> server;
};

void DownloadCommand(benchmark::State& state) {
    static SimulatedGauge gauge;
    if (!gauge.server) {
        state.SkipWithError("the simulated gauge did not start");
        return;
    }
    const fs::path out = gauge.document.out();
    const std::string floor_file = (out / "floor.xml").string();
    const std::string simulator =
        std::string(ombrix::gaugesim::protocol::kSocketEnvironmentVariable) + "=" + gauge.server->path();
    const auto empty_out = [&out] {
        std::error_code ignored;
        fs::remove_all(out, ignored);
        fs::create_directories(out);
    };

    const char* other = std::getenv("OMBRIX_BENCH_OMBRIX");
    bench::Side ours{{{other && *other ? other : OMBRIX_PROGRAM, "download", "--out", out.string(), "--quiet"}, {simulator}}, empty_out,
                     [&out] {
                         // One result folder: the document and a folder per batch.
                         fs::directory_iterator results(out);
                         return results != fs::directory_iterator() &&
                                std::distance(fs::directory_iterator(results->path()), fs::directory_iterator()) ==
                                    kBatches + 1;
                     }};
    bench::Side floor{{{OMBRIX_DOWNLOAD_FLOOR_PROGRAM, gauge.server->path(), "0", floor_file}, {}}, empty_out,
                      [&] { return FileText(floor_file) == FileText(gauge.document.path()); }};
    bench::RunPairs(state, ours, floor, static_cast<int>(state.range(0)), bench::Figures::Cpu);
}
BENCHMARK(DownloadCommand)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithGoals(argc, argv,
                               {{"ombrix download, 20 x 10,000 readings: CPU", "DownloadCommand/5", "cpu_ratio", 3.0}});
}
