// The HTML report of a thickness download document of one million readings, beside folderize
// converting the same file: what `ombrix report` does (the model with every reading, the page,
// the file) should stay within a few times what folderize does (the aim: under 3 times). Each
// row shows its own time; the report's row shows folderize's time and the ratio too.
//
// The document is generated once per run in the temporary folder and removed at the end.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/million_reading_document.h"
#include "inspection/results/write_results.h"
#include "folderize/driver.h"
#include "folderize/log.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

using ombrix_bench::kReadings;
using ombrix_bench::MillionReadingDocument;

const MillionReadingDocument& Document() {
    static const MillionReadingDocument document("report-bench");
    return document;
}

// One run of folderize on the document, in seconds; -1 when it failed.
double FolderizeSeconds() {
    const auto& doc = Document();
    const auto start = std::chrono::steady_clock::now();
    const int status = ombrix::folderize::ConvertDownloadDocument(
        doc.path().string(), (doc.out() / "folders").string() + "/", "Imperial",
        ombrix::folderize::LogFileSink());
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
        const std::optional<ombrix::inspection::Download> model =
            ombrix::inspection::ModelFromDocument(doc.path(), reason);
        if (!model) {
            state.SkipWithError(reason.c_str());
            break;
        }
        const std::string html = ombrix::inspection::ReportOf(*model);
        if (!ombrix::platform::replace_file_contents(page, html, nullptr)) {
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
