// The HTML report of a thickness download document of one million readings, beside folderize
// converting the same file: what `ombrix report` does (the model with every reading, the page,
// the file) should stay within a few times what folderize does (the aim: under 3 times). Each
// row shows its own time; the report's row shows folderize's time and the ratio too.
//
// The document is generated once per run in the temporary folder and removed at the end.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/conversion.h"
#include "folderize/driver.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReadings = 1'000'000;

// Shaped as the library saves a document: formatted value texts, statistics, tab indentation
// (the document of folderize's own benchmark, so that the two measure the same work).
class MillionReadingDocument {
public:
    MillionReadingDocument() {
        folder_ = fs::temp_directory_path() / ("report-bench-" + std::to_string(::getpid()));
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
    fs::path out() const { return folder_ / "out"; }

private:
    fs::path folder_;
    fs::path path_;
};

const MillionReadingDocument& Document() {
    static const MillionReadingDocument document;
    return document;
}

// One run of folderize on the document, in seconds; -1 when it failed.
double FolderizeSeconds() {
    const auto& doc = Document();
    const auto start = std::chrono::steady_clock::now();
    const int status = folderize::ConvertDownloadDocument(
        doc.path().string(), (doc.out() / "folders").string() + "/", "Imperial");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return status == 0 ? took.count() : -1;
}

void BM_Folderize(benchmark::State& state) {
    fs::create_directories(Document().out() / "folders");
    for (auto _ : state) {
        if (FolderizeSeconds() < 0) state.SkipWithError("conversion failed");
    }
    state.counters["readings"] = kReadings;
}

// What `ombrix report` does between reading the file and renaming the page into place.
void BM_Report(benchmark::State& state) {
    const auto& doc = Document();
    const fs::path page = doc.out() / "report.html";
    double report_seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string reason;
        const std::optional<ombrix::cli::Download> model =
            ombrix::cli::ModelFromDocument(doc.path(), reason);
        if (!model) {
            state.SkipWithError(reason.c_str());
            break;
        }
        const std::string html = ombrix::cli::ReportOf(*model, doc.path());
        if (!platform::replace_file_contents(page, html, nullptr)) {
            state.SkipWithError("the page could not be written");
            break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        report_seconds += took.count();
        state.counters["page_kB"] = static_cast<double>(html.size()) / 1e3;
    }
    // folderize beside it, on the same document in the same process and moment.
    fs::create_directories(doc.out() / "folders");
    const double folderize = FolderizeSeconds();
    const double report = report_seconds / static_cast<double>(state.iterations());
    state.counters["report_s"] = report;
    state.counters["folderize_s"] = folderize;
    state.counters["x_folderize"] = folderize > 0 ? report / folderize : 0;
}

BENCHMARK(BM_Folderize)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_Report)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
