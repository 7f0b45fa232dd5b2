// Post-processing of a large thickness download beside what pugixml alone needs to parse and save
// the same document: the difference is the cost of converting, rounding, formatting and the
// statistics.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench/ratio_reporter.h"
#include "lib/postprocess/post_processing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBatches = 100;
constexpr int kReadingsPerBatch = 10000;
// Widened before multiplying, so the product 100 * 10,000 = 1,000,000 is computed in 64 bits and
// stays so when Report multiplies it by the iteration count.
constexpr int64_t kReadings = int64_t{kBatches} * kReadingsPerBatch;

// A download of one million readings, batches alternating between probes of different ranges.
const std::string& LargeThicknessDocument() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and both benchmarks work on the same text. They call this before their timed loops,
    // which keeps the generation out of the measurement.
    static const std::string text = [] {
        const char* probes[] = {"Q02", "Q08", "Q41", "Q26"};
        // The fixed seed gives the same values in every run, so the times of separate runs
        // compare.
        std::mt19937 random(17);
        std::uniform_real_distribution<float> mils(0.0f, 12.0f);
        std::string out = "<?xml version=\"1.0\"?>\n<download>\n";
        out += "\t<gage_info><gage_type>thickness</gage_type><gage_sn>812</gage_sn></gage_info>\n";
        char line[128];
        for (int b = 0; b < kBatches; ++b) {
            // snprintf cuts an overlong text silently, which would break the XML. The longest
            // header, with B100, takes 105 characters and the terminator, within the 128 of
            // `line`; recount when adding an element.
            std::snprintf(line, sizeof line,
                          "\t<batch>\n\t\t<batch_name>B%d</batch_name>\n"
                          "\t\t<probe_type>%s</probe_type>\n\t\t<unit>mils</unit>\n"
                          "\t\t<readings>\n",
                          b + 1, probes[b % 4]);
            out += line;
            for (int r = 0; r < kReadingsPerBatch; ++r) {
                std::snprintf(line, sizeof line,
                              "\t\t\t<reading index=\"%d\"><value>%.3f</value></reading>\n", r + 1,
                              static_cast<double>(mils(random)));
                out += line;
            }
            out += "\t\t</readings>\n\t\t<fmin>0</fmin><fmax>0</fmax><fmean>0</fmean>"
                   "<fstddev>0</fstddev>\n\t\t<ndft><value>3.5</value></ndft>\n\t</batch>\n";
        }
        out += "\t<PA2_data><PA2MAX>8.5</PA2MAX><PA2MIN>1.25</PA2MIN></PA2_data>\n</download>\n";
        return out;
    }();
    return text;
}

// Owns a path in the temporary folder, not an open file: the benchmark creates the file there and
// every iteration writes to the same path. Copying is deleted because the first copy destroyed
// would remove the file under the other.
class OutputFile {
public:
    OutputFile() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("ombrix-bench-" + std::to_string(random()) + ".xml");
    }
    ~OutputFile() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void Report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kReadings);
    // Bytes are those of the input text, not of the saved file, so both benchmarks' throughputs
    // share one base.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(LargeThicknessDocument().size()));
}

// Arg: the units choice (0 mils, 1 microns).
void BM_PostProcessDownload(benchmark::State& state) {
    const std::string& text = LargeThicknessDocument();
    const OutputFile output;
    const int32_t units = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        if (ombrix::PostProcessDownload(text, output.path(), units, 17) != 0) {
            // SkipWithError only records the failure; the break is what leaves the loop.
            state.SkipWithError("post-processing failed");
            break;
        }
    }
    Report(state);
}
BENCHMARK(BM_PostProcessDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseAndSave(benchmark::State& state) {
    const std::string& text = LargeThicknessDocument();
    const OutputFile output;
    for (auto _ : state) {
        // Declared inside the loop, so building and freeing the tree count in the time.
        // load_buffer parses a copy of its own, leaving the shared text unchanged for the next
        // iteration.
        pugi::xml_document document;
        if (!document.load_buffer(text.data(), text.size()) ||
            !document.save_file(output.path().c_str())) {
            state.SkipWithError("pugixml failed");
            break;
        }
    }
    Report(state);
}
BENCHMARK(BM_PugixmlParseAndSave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The names must match the registered ones: "/0" and "/1" come from the Arg values, while the
    // pugixml benchmark has no Arg and so no suffix.
    return bench::RunWithRatios(
        argc, argv,
        {{"post-processing, mils / pugixml parse+save", "BM_PostProcessDownload/0",
          "BM_PugixmlParseAndSave", "", 1.5},
         {"post-processing, microns / pugixml parse+save", "BM_PostProcessDownload/1",
          "BM_PugixmlParseAndSave", "", 1.5}});
}
