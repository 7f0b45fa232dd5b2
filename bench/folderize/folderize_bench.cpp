// folderize on a thickness download document of one million readings, beside pugixml parsing the
// same file on its own: the conversion should cost a small multiple of the parse, never a power of
// the reading count. The peak memory of the program is reported beside the file's size.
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

#include "bench/million_reading_document.h"
#include "folderize/driver.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using ombrix_bench::kReadings;
using ombrix_bench::MillionReadingDocument;

const MillionReadingDocument& Document() {
    static const MillionReadingDocument document("folderize-bench");
    return document;
}

void BM_PugixmlParseAlone(benchmark::State& state) {
    const auto& doc = Document();
    for (auto _ : state) {
        pugi::xml_document parsed;
        benchmark::DoNotOptimize(parsed.load_file(doc.path().c_str()));
    }
    state.counters["file_MB"] = doc.megabytes();
}

void BM_ConvertDownloadDocument(benchmark::State& state) {
    const auto& doc = Document();
    for (auto _ : state) {
        const int status = folderize::ConvertDownloadDocument(doc.path().string(), doc.prefix(),
                                                              "Imperial");
        if (status != 0) state.SkipWithError("conversion failed");
    }
    state.counters["readings"] = kReadings;
    state.counters["file_MB"] = doc.megabytes();
}

// The whole program in a process of its own, so that its peak resident memory is its own.
void BM_FolderizeProgramPeakMemory(benchmark::State& state) {
    const auto& doc = Document();
    std::string program = OMBRIX_FOLDERIZE_PROGRAM, input = doc.path().string(),
                prefix = doc.prefix(), units = "Imperial";
    char* argv[] = {program.data(), input.data(), prefix.data(), units.data(), nullptr};
    long peak_kb = 0;
    for (auto _ : state) {
        pid_t child = 0;
        if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("folderize failed");
        peak_kb = std::max(peak_kb, usage.ru_maxrss);
    }
    state.counters["file_MB"] = doc.megabytes();
    state.counters["peak_MB"] = static_cast<double>(peak_kb) * 1024 / 1e6;
    state.counters["peak_per_file_byte"] = static_cast<double>(peak_kb) * 1024 / 1e6 / doc.megabytes();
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
        if (folderize::ConvertDownloadDocument(path.string(), prefix, "Imperial") != 0) {
            state.SkipWithError("conversion failed");
        }
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

BENCHMARK(BM_ConvertElementWithManyAttributes)
    ->Unit(benchmark::kMillisecond)
    ->RangeMultiplier(2)
    ->Range(25'000, 200'000)
    ->Iterations(2);
BENCHMARK(BM_PugixmlParseAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertDownloadDocument)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FolderizeProgramPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
