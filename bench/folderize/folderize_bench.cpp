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

#include "folderize/driver.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kReadings = 1'000'000;

// A document shaped as the library saves it after post-processing: values as formatted texts,
// statistics filled in, tab indentation.
class MillionReadingDocument {
public:
    MillionReadingDocument() {
        folder_ = fs::temp_directory_path() / ("folderize-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "out");
        path_ = folder_ / "million_readings.xml";
        std::ofstream out(path_, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<download>\n"
               "\t<gage_type>TKX</gage_type>\n\t<gage_sn>0734512</gage_sn>\n\t<batch>\n"
               "\t\t<batch_name>B1</batch_name>\n\t\t<date_time>2024-03-05T14:07:09</date_time>\n"
               "\t\t<probe_type>Q03</probe_type>\n\t\t<probe_sn>240117</probe_sn>\n"
               "\t\t<lnumber_coatings>1</lnumber_coatings>\n"
               "\t\t<lnumber_readings>" << kReadings << "</lnumber_readings>\n"
               "\t\t<unit>mils</unit>\n\t\t<fmin> 1.00</fmin>\n\t\t<fmax>  9.9</fmax>\n"
               "\t\t<fmean>5.45</fmean>\n\t\t<fstddev>2.60</fstddev>\n\t\t<readings>\n";
        char line[256];
        const long start = 1709647629;
        for (int i = 0; i < kReadings; ++i) {
            const double value = 1.0 + (i % 90) * 0.1;
            const int n = std::snprintf(line, sizeof line,
                                        "\t\t\t<reading index=\"%d\">\n"
                                        "\t\t\t\t<date_time>%ld</date_time>\n"
                                        "\t\t\t\t<value>%5.*f</value>\n"
                                        "\t\t\t</reading>\n",
                                        i, start + i, value < 2.0 ? 2 : 1, value);
            out.write(line, n);
        }
        out << "\t\t</readings>\n\t</batch>\n</download>\n";
    }
    ~MillionReadingDocument() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    const fs::path& path() const { return path_; }
    std::string prefix() const { return (folder_ / "out").string() + "/"; }
    double megabytes() const { return static_cast<double>(fs::file_size(path_)) / 1e6; }

private:
    fs::path folder_;
    fs::path path_;
};

const MillionReadingDocument& Document() {
    static const MillionReadingDocument document;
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
