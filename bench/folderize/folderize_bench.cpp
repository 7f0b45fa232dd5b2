// folderize on a thickness download document of one million readings, beside pugixml parsing the
// same file and walking every reading's index, date and value: the conversion should cost little
// more than that (at most 1.2 times for a hundred batches of ten thousand), never a power of the
// reading count. The million readings come in one batch and in a hundred, their dates in seconds
// since 1970 and in the calendar form the gauges store. The peak memory of the program is
// reported beside pugixml's own peak.
//
// The document is generated once per run in the temporary folder and removed at the end.

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/folderize/pugixml_floor.h"
#include "bench/million_reading_document.h"
#include "bench/ratio_reporter.h"
#include "folderize/driver.h"
#include "folderize/log.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using ombrix_bench::kReadings;
using ombrix_bench::MillionReadingDocument;
using ombrix_bench::ReadingDates;

// Args: the number of batches the million readings are spread over (1 or 100); 1 for calendar
// dates, 0 (or none) for seconds since 1970. Each document is made when first asked for.
const MillionReadingDocument& Document(const benchmark::State& state) {
    const bool hundred = state.range(0) != 1;
    const bool calendar = state.range(1) != 0;
    if (calendar) {
        static const MillionReadingDocument hundred_calendar("folderize-bench", 100,
                                                             ReadingDates::Calendar);
        static const MillionReadingDocument one_calendar("folderize-bench", 1,
                                                         ReadingDates::Calendar);
        return hundred ? hundred_calendar : one_calendar;
    }
    static const MillionReadingDocument hundred_epoch("folderize-bench", 100);
    static const MillionReadingDocument one_epoch("folderize-bench", 1);
    return hundred ? hundred_epoch : one_epoch;
}

void BM_PugixmlParseAlone(benchmark::State& state) {
    const auto& doc = Document(state);
    for (auto _ : state) {
        pugi::xml_document parsed;
        benchmark::DoNotOptimize(parsed.load_file(doc.path().c_str()));
    }
    state.counters["file_MB"] = doc.megabytes();
}

// The floor of a conversion: pugixml parses the file, and every reading's index, date and value
// is looked at, as any program that writes them out must.
void BM_PugixmlParseAndWalk(benchmark::State& state) {
    const auto& doc = Document(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pugixml_floor::ParseAndWalk(doc.path().c_str()));
    }
    state.counters["file_MB"] = doc.megabytes();
}

void BM_ConvertDownloadDocument(benchmark::State& state) {
    const auto& doc = Document(state);
    for (auto _ : state) {
        const int status = ombrix::folderize::ConvertDownloadDocument(doc.path().string(), doc.prefix(),
                                                              "Imperial", ombrix::folderize::LogFileSink());
        if (status != 0) state.SkipWithError("conversion failed");
    }
    state.counters["readings"] = kReadings;
    state.counters["file_MB"] = doc.megabytes();
}

// A program run in a process of its own, so that its peak resident memory is its own.
void PeakMemory(benchmark::State& state, std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    long peak_kb = 0;
    for (auto _ : state) {
        pid_t child = 0;
        if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the program failed");
        peak_kb = std::max(peak_kb, usage.ru_maxrss);
    }
    // Linux counts in a child's peak the peak of the process that spawned it (the child shares
    // its memory until exec): a figure no larger than this process's own is this process's.
    rusage own{};
    ::getrusage(RUSAGE_SELF, &own);
    if (peak_kb <= own.ru_maxrss) {
        state.SkipWithError("the benchmark's own peak hides the program's: run the peak memory "
                            "benchmarks first (as registered) or alone");
    }
    state.counters["peak_MB"] = static_cast<double>(peak_kb) * 1024 / 1e6;
}

void BM_FolderizeProgramPeakMemory(benchmark::State& state) {
    const auto& doc = Document(state);
    PeakMemory(state, {OMBRIX_FOLDERIZE_PROGRAM, doc.path().string(), doc.prefix(), "Imperial"});
    state.counters["file_MB"] = doc.megabytes();
}

// pugixml's own peak: the floor program parses the file and walks it, nothing else.
void BM_PugixmlProgramPeakMemory(benchmark::State& state) {
    const auto& doc = Document(state);
    PeakMemory(state, {OMBRIX_PUGIXML_FLOOR_PROGRAM, doc.path().string()});
    state.counters["file_MB"] = doc.megabytes();
}

// A document whose one batch element carries N attributes (about 10 bytes each), as a hostile file
// would: the check for repeated attributes must keep the conversion linear in N.
void BM_ConvertElementWithManyAttributes(benchmark::State& state) {
    const auto attributes = static_cast<int>(state.range(0));
    const fs::path folder =
        fs::temp_directory_path() / ("folderize-bench-attributes-" + std::to_string(::getpid()));
    fs::create_directories(folder / "out");
    const fs::path path = folder / "attributes.xml";
    {
        std::ofstream out(path, std::ios::binary);
        out << "<download><gage_sn>1</gage_sn><batch";
        for (int i = 0; i < attributes; ++i) out << " a" << i << "='v'";
        out << "><batch_name>B1</batch_name></batch></download>\n";
    }
    const std::string prefix = (folder / "out").string() + "/";
    for (auto _ : state) {
        if (ombrix::folderize::ConvertDownloadDocument(path.string(), prefix, "Imperial",
                                               ombrix::folderize::LogFileSink()) != 0) {
            state.SkipWithError("conversion failed");
        }
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The programs' peaks first, while this process is still small (see PeakMemory).
BENCHMARK(BM_PugixmlProgramPeakMemory)->Args({1, 0})->Args({100, 0})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FolderizeProgramPeakMemory)->Args({1, 0})->Args({100, 0})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConvertElementWithManyAttributes)
    ->Unit(benchmark::kMillisecond)
    ->RangeMultiplier(2)
    ->Range(25'000, 200'000)
    ->Iterations(2);
BENCHMARK(BM_PugixmlParseAlone)->Args({1, 0})->Unit(benchmark::kMillisecond)->Iterations(3);
// Each conversion beside its floor, one after the other, so that a change of the machine's load
// meets both alike.
BENCHMARK(BM_PugixmlParseAndWalk)->Args({1, 0})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertDownloadDocument)->Args({1, 0})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PugixmlParseAndWalk)->Args({100, 0})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertDownloadDocument)->Args({100, 0})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PugixmlParseAndWalk)->Args({100, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertDownloadDocument)->Args({100, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {{"folderize, one batch / pugixml parse+walk", "BM_ConvertDownloadDocument/1/0",
          "BM_PugixmlParseAndWalk/1/0", "", 1.5},
         {"folderize, 100 batches / pugixml parse+walk", "BM_ConvertDownloadDocument/100/0",
          "BM_PugixmlParseAndWalk/100/0", "", 1.2},
         {"folderize, 100 batches, calendar dates / floor", "BM_ConvertDownloadDocument/100/1",
          "BM_PugixmlParseAndWalk/100/1", "", 1.2},
         {"peak memory, one batch / pugixml's", "BM_FolderizeProgramPeakMemory/1/0",
          "BM_PugixmlProgramPeakMemory/1/0", "peak_MB", 1.2},
         {"peak memory, 100 batches / pugixml's", "BM_FolderizeProgramPeakMemory/100/0",
          "BM_PugixmlProgramPeakMemory/100/0", "peak_MB", 1.2}});
}
