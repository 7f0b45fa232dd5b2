// What a reader of the exports sees agrees with the download: one unit per batch, statistics over
// the values that exist, no invented download time, spreadsheet cells that stay values, charts
// that take any number and read right at every size.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <regex>
#include <nlohmann/json.hpp>

#include "inspection/results/write_results.h"
#include "inspection/export/csv_writer.h"
#include "inspection/export/json_writer.h"
#include "inspection/report/batch_figures.h"
#include "inspection/report/report_page.h"

namespace ombrix::inspection {
namespace {

namespace fs = std::filesystem;

// A folder of its own for one test, removed at its end.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("ombrix-reader-" + std::string(info->name()) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path Write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return path_ / name;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

Download Load(const fs::path& file) {
    Result<Download> model = LoadModel(file, true, UnitSystem::Metric, {OutputFormat::Csv});
    EXPECT_TRUE(model) << model.error().message;
    return model ? std::move(*model) : Download{};
}

std::string FileBytes(const std::vector<CsvFile>& files, const std::string& name) {
    for (const CsvFile& f : files) {
        if (f.name == name) return f.bytes;
    }
    ADD_FAILURE() << name << " not written";
    return {};
}

TEST(ReaderFigures, ABatchWithoutItsOwnUnitTakesItsDownloads) {
    ScratchFolder folder;
    const fs::path document = folder.Write("doc.xml", R"(<download><gage_sn>42</gage_sn>
        <batch><batch_name>B1</batch_name><unit>microns</unit><lnumber_readings>1</lnumber_readings>
          <readings><reading index="0"><value>25</value></reading></readings></batch>
        <batch><batch_name>B2</batch_name><lnumber_readings>1</lnumber_readings>
          <readings><reading index="0"><value>26</value></reading></readings></batch>
        </download>)");
    const Download model = Load(document);
    ASSERT_EQ(model.batches.size(), 2u);
    EXPECT_EQ(model.units, UnitSystem::Metric);
    const std::vector<CsvFile> csv = CsvFiles(model);
    EXPECT_NE(FileBytes(csv, "summary.csv").find("thickness_min_um"), std::string::npos);
    for (const char* name : {"B1.csv", "B2.csv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FileBytes(csv, name).substr(0, 30), "index,timestamp,thickness_um\r\n");
    }
    const nlohmann::json json = nlohmann::json::parse(DownloadJson(model));
    for (const auto& batch : json["batches"]) EXPECT_EQ(batch["units"]["thickness"], "um");
    EXPECT_EQ(report::ReportHtml(model, {"ombrix", ""}).find("mils"), std::string::npos);
}

TEST(ReaderFigures, ClimateStatisticsAreOverTheValuesThatExist) {
    ScratchFolder folder;
    // No reading holds a surface temperature; one of two lacks the air temperature.
    const fs::path document = folder.Write("doc.xml", R"(<download><gage_type>CLX</gage_type>
        <batch><batch_name>B1</batch_name><readings>
          <reading index="0"><t_air>18.2</t_air><relative_humidity>50</relative_humidity></reading>
          <reading index="1"><relative_humidity>60</relative_humidity></reading>
        </readings></batch></download>)");
    const Download model = Load(document);
    ASSERT_EQ(model.batches.size(), 1u);
    const Batch& batch = model.batches.front();
    EXPECT_EQ(batch.count, "2");
    EXPECT_EQ(batch.statistics[0].count, "1");
    EXPECT_EQ(batch.statistics[0].mean, "18.2");
    EXPECT_EQ(batch.statistics[1].count, "0");
    EXPECT_FALSE(batch.statistics[1].minimum);

    const nlohmann::json json = nlohmann::json::parse(DownloadJson(model));
    const nlohmann::json& surface = json["batches"][0]["statistics"]["surface_temperature"];
    for (const char* key : {"min", "max", "mean", "stddev"}) EXPECT_TRUE(surface[key].is_null());
    const std::string summary = FileBytes(CsvFiles(model), "summary.csv");
    EXPECT_EQ(summary.find("9999"), std::string::npos) << summary;
    // gauge..probe_serial, then count 2, air 18.2 four times, surface four empty cells.
    EXPECT_NE(summary.find(",2,18.2,18.2,18.2,0.0,,,,,50.0,"), std::string::npos) << summary;
    const std::string page = report::ReportHtml(model, {"ombrix", ""});
    EXPECT_EQ(page.find("9999"), std::string::npos);
    // Every column header of a value with a unit names it.
    EXPECT_NE(page.find(">Mean air temp. (\u00b0C)</th><th class=\"num\">Mean RH (%)</th>"),
              std::string::npos);
}

// Statistics a document does not give are worked out from the readings that hold a number, and
// marked as computed in every output; a value that is no number counts in no statistic.
TEST(ReaderFigures, StatisticsMissingFromTheDocumentAreComputedAndMarked) {
    ScratchFolder folder;
    const fs::path document = folder.Write("doc.xml", R"(<download><gage_sn>42</gage_sn>
        <batch><batch_name>none</batch_name><unit>microns</unit><readings>
          <reading><value>10</value></reading><reading><value>---</value></reading>
          <reading><value>12.5</value></reading><reading><value>OL</value></reading>
          <reading><value> 9</value></reading></readings></batch>
        <batch><batch_name>own</batch_name><unit>microns</unit><fmin>1</fmin><fmax>2</fmax>
          <fmean>1.5</fmean><fstddev>0.7</fstddev><readings>
          <reading><value>1</value></reading><reading><value>2</value></reading></readings></batch>
        <batch><batch_name>nothing</batch_name><unit>microns</unit><readings>
          <reading><value>---</value></reading></readings></batch>
        </download>)");
    const Download model = Load(document);
    ASSERT_EQ(model.batches.size(), 3u);
    struct Expected {
        bool computed;
        std::vector<ValueText> figures;  // count, min, max, mean, stddev
    };
    const Expected expected[] = {
        {true, {"3", "9", "12.5", "10.50", "1.80"}},
        {false, {std::nullopt, "1", "2", "1.5", "0.7"}},
        {false, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (size_t b = 0; b < 3; ++b) {
        SCOPED_TRACE(model.batches[b].name);
        const Statistics& s = model.batches[b].statistics.at(0);
        EXPECT_EQ(s.computed, expected[b].computed);
        EXPECT_EQ((std::vector<ValueText>{s.count, s.minimum, s.maximum, s.mean, s.deviation}),
                  expected[b].figures);
    }
    const std::string summary = FileBytes(CsvFiles(model), "summary.csv");
    EXPECT_NE(summary.find("thickness_stddev_um,statistics_computed\r\n"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find(",9,12.5,10.50,1.80,yes\r\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find(",1,2,1.5,0.7,\r\n"), std::string::npos) << summary;
    const nlohmann::json json = nlohmann::json::parse(DownloadJson(model));
    EXPECT_EQ(json["batches"][0]["statistics"]["thickness"]["computed"], true);
    EXPECT_FALSE(json["batches"][1]["statistics"]["thickness"].contains("computed"));
    const std::string page = report::ReportHtml(model, {"ombrix", ""});
    EXPECT_NE(page.find("Computed by ombrix from the readings"), std::string::npos);

    // Climate statistics, always worked out here, leave out what is no temperature.
    const fs::path climate = folder.Write("climate.xml", R"(<download><gage_type>CLX</gage_type>
        <batch><batch_name>C</batch_name><readings>
          <reading><t_air>18.0</t_air></reading><reading><t_air>---</t_air></reading>
          <reading><t_air>20.0</t_air></reading></readings></batch></download>)");
    const Statistics air = Load(climate).batches.at(0).statistics.at(0);
    EXPECT_EQ((std::vector<ValueText>{air.count, air.minimum, air.mean}),
              (std::vector<ValueText>{"2", "18.0", "19.0"}));
}

// A VX tester's own status beside what its own limit says of the pressure: a pass under the limit
// is flagged, in the model and in every output.
TEST(ReaderFigures, ATesterStatusThatContradictsItsLimitIsFlagged) {
    Result<Download> model = LoadModel(fs::path(OMBRIX_SAMPLES) / "adhesion_VX.px.dat", false,
                                       UnitSystem::Metric, {OutputFormat::Csv});
    ASSERT_TRUE(model) << model.error().message;
    ASSERT_EQ(model->tests.size(), 4u);
    // 412 Pa and 905 Pa pass over 400 and 900; 388 Pa "passes" under 400; 165 Pa fails.
    const bool contradicts[] = {false, true, false, false};
    const bool met[] = {true, false, false, true};
    for (size_t t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(model->tests[t].limit_met, std::optional(met[t]));
        EXPECT_EQ(model->tests[t].ContradictsLimit(), contradicts[t]);
    }
    EXPECT_NE(FileBytes(CsvFiles(*model), "tests.csv").find("2,388,50,8,400,pass,no,yes\r\n"),
              std::string::npos);
    const std::string page = report::ReportHtml(*model, {"ombrix", ""});
    EXPECT_NE(page.find("<strong>Test 2:</strong> the tester says Pass, but its pressure 388 Pa "
                        "is below its own limit of 400 Pa."),
              std::string::npos);
}

TEST(ReaderFigures, TheDownloadTimeIsTheDownloadsOrSaidToBeUnknown) {
    ScratchFolder folder;
    const std::string document = "<download><gage_sn>42</gage_sn></download>";
    // A file of its own: no time of any download, whatever the file's own time.
    const Download loose = Load(folder.Write("doc.xml", document));
    EXPECT_FALSE(loose.downloaded_at);
    EXPECT_NE(ReportOf(loose).find("<td>not recorded in the file</td>"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(DownloadJson(loose)).count(kDownloadedKey), 0u);

    // The document of a result folder: download.json beside it says when ombrix downloaded it.
    Download downloaded = loose;
    downloaded.downloaded_at = 1709647629;
    folder.Write(kJsonName, DownloadJson(downloaded));
    EXPECT_NE(DownloadJson(downloaded).find("\"downloaded\": \"2024-03-05T14:07:09Z\""),
              std::string::npos)
        << DownloadJson(downloaded);
    const Download again = Load(folder.Write(kDocumentName, document));
    EXPECT_EQ(again.downloaded_at, 1709647629);
    EXPECT_EQ(ReportOf(again).find("not recorded"), std::string::npos);
}

TEST(ReaderFigures, CsvCellsFromTheGaugeNeverBecomeFormulas) {
    const std::pair<std::string, std::string> cases[] = {
        {"=1+1", "'=1+1"},          {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},          {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},          {"\r=1", "'\r=1"},
        {"\n=1", "'\n=1"},          {"-4.0", "-4.0"},
        {"+3", "+3"},               {"-2.5e3", "-2.5e3"},
        {"Steel", "Steel"},         {"", ""},
        {"a=b", "a=b"},             {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xC3", "cut \xEF\xBF\xBD"},
    };
    for (const auto& [text, cell] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SafeCell(text), cell);
    }
    // The numeric columns too: a reading's value text may be any text.
    Download d;
    d.kind = "thickness";
    d.serial = "42";
    Batch b;
    b.name = "=HYPERLINK(\"x\")";
    b.quantities = {{"thickness", "um"}};
    b.statistics = {{"1", "-1+1", "1", "1", "0"}};
    b.readings = {{1, std::nullopt, {"=2*3"}}, {2, std::nullopt, {"-7.5"}}};
    d.batches = {b};
    const std::vector<CsvFile> files = CsvFiles(d);
    const std::string summary = FileBytes(files, "summary.csv");
    EXPECT_NE(summary.find(",\"'=HYPERLINK(\"\"x\"\")\","), std::string::npos) << summary;
    EXPECT_NE(summary.find(",'-1+1,"), std::string::npos) << summary;
    const std::string readings = files.back().bytes;
    EXPECT_NE(readings.find("\r\n1,,'=2*3\r\n2,,-7.5\r\n"), std::string::npos) << readings;
}

TEST(ReaderFigures, ChartsLeaveOutWhatTheyCannotDraw) {
    const double huge = 1e308;
    const std::vector<double> values{1.0, 2.0, huge, -huge, 3.0, INFINITY, NAN};
    const report::Histogram h = report::MakeHistogram(values, 1);
    size_t total = 0;
    for (const size_t c : h.counts) total += c;
    EXPECT_EQ(total, 3u);
    EXPECT_TRUE(std::isfinite(h.width));
    EXPECT_TRUE(std::isfinite(h.end()));

    Download d;
    d.kind = "thickness";
    d.serial = "42";
    Batch b;
    b.name = "B1";
    b.quantities = {{"thickness", "um"}};
    b.statistics = {{"6", "1", "1e308", "1", "0"}};
    for (const char* v : {"1", "2", "1e308", "-1e308", "3", "4"}) {
        b.readings.push_back({std::nullopt, std::nullopt, {std::string(v)}});
    }
    d.batches = {b};
    const std::string page = report::ReportHtml(d, {"ombrix", ""});
    EXPECT_NE(page.find("2 readings with a value too large to draw"), std::string::npos);
    EXPECT_EQ(page.find("inf"), std::string::npos);
    EXPECT_EQ(page.find("nan"), std::string::npos);
}

TEST(ReaderFigures, TheReportReadsRightAtEverySize) {
    Download d;
    d.kind = "thickness";
    d.serial = "42";
    Batch few;
    few.name = "B1";
    few.quantities = {{"thickness", "um"}};
    few.statistics = {{"2", "5", "6", "5.5", "0.7"}};
    few.readings = {{1, std::nullopt, {"5"}}, {2, std::nullopt, {"6"}}};
    few.pa2 = PA2Limits{"5.9", "4", "90", "10", "5", "3"};
    Batch sub = few;
    sub.name = "B1s1";
    sub.root_batch = "B1";
    sub.readings.resize(1);
    Batch many = few;
    many.name = "B2";
    many.readings.clear();
    for (int i = 1; i <= 5; ++i) many.readings.push_back({i, std::nullopt, {std::to_string(i)}});
    d.batches = {few, sub, many};
    const std::string page = report::ReportHtml(d, {"ombrix", ""});
    // One or two readings get no histogram that fills its chart; five do.
    EXPECT_EQ(page.find("Histogram of batch B1<"), std::string::npos);
    EXPECT_NE(page.find("No histogram below 5 readings"), std::string::npos);
    EXPECT_NE(page.find("Histogram of batch B2"), std::string::npos);
    // A limit line in the right half of a chart has its label on its left, inside the chart.
    EXPECT_NE(page.find("text-anchor=\"end\" class=\"line-label\">PA2 max<"), std::string::npos);
    EXPECT_EQ(page.find("text-anchor=\"start\" class=\"line-label\">PA2 max<"), std::string::npos);
    // A batch, or a sub-batch, prints below what comes before it where it fits: nothing forces a
    // page break, and each batch's own part is kept together on one page.
    EXPECT_EQ(page.find("break-before"), std::string::npos);
    EXPECT_NE(page.find("<section class=\"batch sub-batch\" id=\"batch-2\">\n<div class=\"keep\">"),
              std::string::npos);
    EXPECT_NE(page.find("div.keep, section.sign-off { break-inside: avoid; }"), std::string::npos);
}

TEST(ReaderFigures, OneFarOutlierDoesNotFlattenTheOtherBars) {
    Download d;
    d.family = GaugeFamily::Adhesion;
    d.kind = "VX";
    d.serial = "30077";
    d.pressure_unit = "Pa";
    d.rate_unit = "Pa/s";
    int number = 0;
    for (const char* p : {"480", "505", "512", "40000", "497", "520"}) {
        d.tests.push_back({++number, p, "50", "9", {}, std::nullopt, std::nullopt});
    }
    const std::string page = report::ReportHtml(d, {"ombrix", ""});
    EXPECT_NE(page.find("Far above the others, past the axis (1)"), std::string::npos);
    // The axis ends near the others: no tick as high as the outlier.
    const std::regex tick("class=\"tick\">([0-9]+)<");
    double highest = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tick);
         it != std::sregex_iterator(); ++it) {
        highest = std::max(highest, std::stod((*it)[1].str()));
    }
    EXPECT_GE(highest, 500);
    EXPECT_LE(highest, 1000);
    // The statistics still hold every value.
    EXPECT_NE(page.find("data-stat=\"max\">40000<"), std::string::npos);
}

TEST(ReaderFigures, ATesterModelInOtherCapitalsIsNamedAsSuch) {
    ScratchFolder folder;
    const fs::path file = folder.Write("vx.px.dat", "30077\r\nvx\r\n0x1\r\n0x0\r\n0x3\r\n0x8\r\n0x1\r\n0x0\r\n");
    std::string reason;
    EXPECT_FALSE(ModelFromAdhesionFile(file, UnitSystem::Metric, reason));
    EXPECT_NE(reason.find("\"vx\" is not a tester model"), std::string::npos) << reason;
    EXPECT_NE(reason.find("capitals (VX)"), std::string::npos) << reason;
}

}  // namespace
}  // namespace ombrix::inspection
