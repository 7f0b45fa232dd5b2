// folderize, `ombrix convert` (CSV and JSON) and `ombrix report` on thickness documents of 10,000,
// 20,000 and 40,000 small batches: each doubling of the batches should at most double the time
// (the goal: 2.2 times). What a document holds once, beside its batches (the serial number, the
// PA2 limits), is put after them, where a lookup per batch would pass over every batch.
//
// The documents are generated once per run in the temporary folder and removed at the end.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "inspection/results/write_results.h"
#include "inspection/export/csv_writer.h"
#include "inspection/export/json_writer.h"
#include "folderize/driver.h"
#include "folderize/log.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReadingsPerBatch = 3;

class ManyBatchDocument {
public:
    explicit ManyBatchDocument(int batches) {
        folder_ = fs::temp_directory_path() / ("many-batches-bench-" + std::to_string(::getpid()) +
                                               "-" + std::to_string(batches));
        fs::create_directories(folder_);
        path_ = folder_ / "many_batches.xml";
        std::ofstream out(path_, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<download>\n"
               "\t<gage_type>TKX</gage_type>\n\t<gage_model>T-200</gage_model>\n";
        char line[160];
        for (int b = 0; b < batches; ++b) {
            out << "\t<batch>\n\t\t<batch_name>B" << b + 1 << "</batch_name>\n"
                   "\t\t<date_time>2024-03-05T14:07:09</date_time>\n"
                   "\t\t<probe_type>Q03</probe_type>\n\t\t<probe_sn>240117</probe_sn>\n"
                   "\t\t<PA2>yes</PA2>\n\t\t<lnumber_coatings>1</lnumber_coatings>\n"
                   "\t\t<lnumber_readings>" << kReadingsPerBatch << "</lnumber_readings>\n"
                   "\t\t<unit>mils</unit>\n\t\t<fmin>1.0</fmin>\n\t\t<fmax>3.0</fmax>\n"
                   "\t\t<fmean>2.0</fmean>\n\t\t<fstddev>1.0</fstddev>\n\t\t<readings>\n";
            for (int i = 0; i < kReadingsPerBatch; ++i) {
                const int n = std::snprintf(line, sizeof line,
                                            "\t\t\t<reading index=\"%d\"><date_time>%d</date_time>"
                                            "<value>%d.0</value></reading>\n",
                                            i + 1, 1709647629 + b * kReadingsPerBatch + i, i + 1);
                out.write(line, n);
            }
            out << "\t\t</readings>\n\t</batch>\n";
        }
        out << "\t<gage_sn>0734512</gage_sn>\n\t<PA2_data><PA2MAX>2.5</PA2MAX><PA2MIN>1.5</PA2MIN>"
               "<PA2PMAX>120</PA2PMAX><PA2PMIN>80</PA2PMIN><PA2SPOTS>5</PA2SPOTS>"
               "<PA2READ>3</PA2READ></PA2_data>\n</download>\n";
    }
    ~ManyBatchDocument() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    const fs::path& path() const { return path_; }
    // An empty output folder of its own.
    fs::path FreshOutput() const {
        const fs::path out = folder_ / "out";
        std::error_code ignored;
        fs::remove_all(out, ignored);
        fs::create_directories(out);
        return out;
    }

private:
    fs::path folder_;
    fs::path path_;
};

const ManyBatchDocument& Document(int batches) {
    static std::map<int, std::unique_ptr<ManyBatchDocument>> documents;
    auto& document = documents[batches];
    if (!document) document = std::make_unique<ManyBatchDocument>(batches);
    return *document;
}

void BM_Folderize(benchmark::State& state) {
    const auto& doc = Document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string prefix = (doc.FreshOutput() / "").string();
        state.ResumeTiming();
        if (ombrix::folderize::ConvertDownloadDocument(doc.path().string(), prefix, "Imperial",
                                               ombrix::folderize::LogFileSink()) != 0) {
            state.SkipWithError("conversion failed");
        }
    }
    state.counters["batches"] = static_cast<double>(state.range(0));
}

// `ombrix convert --format csv,json` up to the files: the model with every reading, the bytes of
// the CSV files and of the JSON document. Writing them is left out: each file is synced to the
// disk before it takes its name, which on a shared machine measures the disk, not this code.
void BM_ConvertCsvJson(benchmark::State& state) {
    using namespace ombrix::inspection;
    const auto& doc = Document(static_cast<int>(state.range(0)));
    const std::vector<OutputFormat> formats{OutputFormat::Csv, OutputFormat::Json};
    for (auto _ : state) {
        const auto model = LoadModel(doc.path(), true, UnitSystem::Imperial, formats);
        if (!model) {
            state.SkipWithError(model.error().message.c_str());
            break;
        }
        size_t bytes = DownloadJson(*model).size();
        for (const CsvFile& file : CsvFiles(*model)) bytes += file.bytes.size();
        state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
    }
    state.counters["batches"] = static_cast<double>(state.range(0));
}

// `ombrix report`: the model with every reading, the page, the file.
void BM_Report(benchmark::State& state) {
    using namespace ombrix::inspection;
    const auto& doc = Document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = doc.FreshOutput();
        state.ResumeTiming();
        std::string reason;
        const auto model = ModelFromDocument(doc.path(), reason);
        if (!model) {
            state.SkipWithError(reason.c_str());
            break;
        }
        const std::string html = ReportOf(*model);
        if (!ombrix::platform::replace_file_contents(out / kReportName, html, nullptr)) {
            state.SkipWithError("the page could not be written");
            break;
        }
        state.counters["page_MB"] = static_cast<double>(html.size()) / 1e6;
    }
    state.counters["batches"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_Folderize)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ConvertCsvJson)
    ->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Report)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    std::vector<bench::Ratio> ratios;
    for (const char* name : {"BM_Folderize", "BM_ConvertCsvJson", "BM_Report"}) {
        for (const int batches : {20000, 40000}) {
            const std::string label = std::string(name + 3) + ", " + std::to_string(batches / 1000) +
                                      "k / " + std::to_string(batches / 2000) + "k batches";
            ratios.push_back({label, std::string(name) + "/" + std::to_string(batches),
                              std::string(name) + "/" + std::to_string(batches / 2), "", 2.2});
        }
    }
    return bench::RunWithRatios(argc, argv, ratios);
}
