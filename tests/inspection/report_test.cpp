// The HTML report: gauge texts stay text, large batches draw a bounded picture, PA2 limits and
// the dew-point rule count the readings they should, sub-batches sit inside their root batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "inspection/report/batch_figures.h"
#include "inspection/report/chart_axes.h"
#include "inspection/report/report_page.h"

namespace ombrix::inspection::report {
namespace {

const ReportContext kContext{"ombrix 9.9.9", "2024-03-05 14:07:09 +00:00"};

Batch ThicknessBatch(std::string name, const std::vector<std::string>& values) {
    Batch b;
    b.name = std::move(name);
    b.timestamp = "2024-03-05T14:07:09";
    b.quantities = {{"thickness", "um"}};
    b.statistics = {{std::to_string(values.size()), "1", "9", "5", "1"}};
    for (size_t i = 0; i < values.size(); ++i) {
        b.readings.push_back({static_cast<long long>(i + 1), std::nullopt, {values[i]}});
    }
    return b;
}

Download ThicknessDownload(std::vector<Batch> batches) {
    Download d;
    d.family = GaugeFamily::Thickness;
    d.kind = "thickness";
    d.serial = "0734512";
    d.source = "download.xml";
    d.batches = std::move(batches);
    return d;
}

// Readings of a climate batch: air, surface, RH, dew point, margin (empty: the gauge gave none).
Batch ClimateBatch(const std::vector<std::array<std::string, 5>>& rows, const std::string& unit) {
    Batch b;
    b.name = "C1";
    for (const char* q : {"air_temperature", "surface_temperature", "relative_humidity",
                          "dew_point", "surface_minus_dew_point"}) {
        b.quantities.push_back({q, std::string(q) == "relative_humidity" ? "%" : unit});
        b.statistics.push_back({std::to_string(rows.size()), "1", "2", "1.5", "0.5"});
    }
    int second = 0;
    for (const auto& row : rows) {
        Reading r;
        r.timestamp = "2024-04-11T08:30:" + std::string(second < 10 ? "0" : "") +
                      std::to_string(second);
        second += 5;
        for (const std::string& v : row) r.values.push_back(v.empty() ? ValueText() : v);
        b.readings.push_back(std::move(r));
    }
    return b;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(OmbrixReport, GaugeTextsAreShownAsTextAndRunNothing) {
    const std::string hostile = "<script>alert(\"x\")</script> & 'Co' <img src=x onerror=y>";
    Batch batch = ThicknessBatch(hostile, {"5"});
    batch.coating = hostile;
    batch.probe_type = hostile;
    batch.root_batch.reset();
    Download download = ThicknessDownload({batch});
    download.model = hostile;
    download.serial = hostile;
    download.source = hostile + ".xml";
    const std::string page = ReportHtml(download, kContext);
    std::string lower = page;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(lower.find("<script"), std::string::npos);
    EXPECT_EQ(lower.find("<img"), std::string::npos);
    EXPECT_EQ(lower.find("onerror=y>"), std::string::npos);
    const std::string escaped = "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; "
                                "&#39;Co&#39; &lt;img src=x onerror=y&gt;";
    EXPECT_GE(Count(page, escaped), 6u);  // title, header, overview, section, chart labels
    // And should anything ever slip through, the page forbids scripts and fetching.
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"),
              std::string::npos);
    // Nothing is fetched: no external URL but the SVG namespace.
    const std::regex url("(?:src|href)=\"(?!#)");
    EXPECT_FALSE(std::regex_search(page, url));
}

TEST(OmbrixReport, ABatchOfAHundredThousandReadingsDrawsABoundedChart) {
    const auto page_of = [](size_t n) {
        std::vector<std::string> values;
        for (size_t i = 0; i < n; ++i) values.push_back(std::to_string(100 + (i * 7919) % 50));
        Batch batch = ThicknessBatch("big", values);
        batch.pa2 = PA2Limits{"140", "110", {}, {}, {}, {}};
        return ReportHtml(ThicknessDownload({batch}), kContext);
    };
    const auto page_of_climate = [](size_t n) {
        std::vector<std::array<std::string, 5>> rows;
        for (size_t i = 0; i < n; ++i) {
            rows.push_back({std::to_string(10 + i % 7), std::to_string(8 + i % 5), "60", "6.5", ""});
        }
        Download d;
        d.family = GaugeFamily::Climate;
        d.kind = "climate";
        d.batches = {ClimateBatch(rows, "C")};
        return ReportHtml(d, kContext);
    };
    for (const bool climate : {false, true}) {
        SCOPED_TRACE(climate ? "climate" : "thickness");
        const std::string small = climate ? page_of_climate(1000) : page_of(1000);
        const std::string large = climate ? page_of_climate(100000) : page_of(100000);
        // Every element of the page, whatever the number of readings: one path per series and
        // the same axes and legends.
        EXPECT_EQ(Count(large, "<"), Count(small, "<"));
        EXPECT_LT(Count(large, "<path"), 60u);
        // And the paths themselves are at most a few points per pixel column.
        EXPECT_LT(large.size(), 400'000u);
    }
}

TEST(OmbrixReport, ReadingsOutsideThePA2LimitsAreCountedAndMarked) {
    Batch batch = ThicknessBatch("P", {"2.9", "3.0", "5.0", "7.0", "7.1", "n/a"});
    batch.pa2 = PA2Limits{" 7.0", " 3.0", "120", "80", "5", "3"};
    const std::string page = ReportHtml(ThicknessDownload({batch}), kContext);
    EXPECT_NE(page.find(">2 of 5 readings</span> (1 below, 1 above)"), std::string::npos);
    EXPECT_NE(page.find("Outside the limits (2)"), std::string::npos);
    // Two triangles in the run chart's path of readings outside.
    const size_t at = page.find("class=\"m-outside\" d=\"");
    ASSERT_NE(at, std::string::npos);
    const std::string d = page.substr(at, page.find('"', at + 22) - at);
    EXPECT_EQ(Count(d, "z"), 2u);
    EXPECT_NE(page.find("PA2 max 7.0"), std::string::npos);
    EXPECT_NE(page.find("PA2 min 3.0"), std::string::npos);
}

TEST(OmbrixReport, TheDewPointMarginRuleCountsTheReadingsThatBreakIt) {
    struct Case {
        std::string unit;
        std::vector<std::array<std::string, 5>> rows;
        size_t broken;
        double lowest;
    };
    const std::vector<Case> cases = {
        // The gauge's own margin where it gives one; 3.0 is on the safe side of the rule.
        {"C", {{"12", "10.9", "70", "7.9", "3.0"}, {"12", "10.8", "70", "7.9", "2.9"},
               {"12", "15", "70", "8", "7.0"}}, 1, 2.9},
        // Without it, surface minus dew point, at the values' resolution (10.4 - 7.4 is 3.0).
        {"C", {{"12", "10.4", "70", "7.4", ""}, {"12", "10.3", "70", "7.4", ""},
               {"12", "", "70", "7.4", ""}}, 1, 2.9},
        // Fahrenheit: 5.4 degrees.
        {"F", {{"50", "45.4", "70", "40.0", "5.4"}, {"50", "45.3", "70", "40.0", "5.3"}}, 1, 5.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit + " " + c.rows.front()[4]);
        const MarginCheck check = CheckDewPointMargin(ClimateBatch(c.rows, c.unit));
        EXPECT_EQ(check.broken, c.broken);
        ASSERT_TRUE(check.lowest);
        EXPECT_DOUBLE_EQ(*check.lowest, c.lowest);
        EXPECT_EQ(check.rule, c.unit == "C" ? 3.0 : 5.4);
    }
    Download d;
    d.family = GaugeFamily::Climate;
    d.kind = "climate";
    d.batches = {ClimateBatch(cases.front().rows, "C")};
    const std::string page = ReportHtml(d, kContext);
    EXPECT_NE(page.find("data-stat=\"margin-broken\">1</span> of 3 readings below 3.0 \u00b0C"),
              std::string::npos);
    EXPECT_NE(page.find("Breaking the rule (1)"), std::string::npos);
}

TEST(OmbrixReport, SubBatchesSitInsideTheirRootBatchAndEachBatchIsASection) {
    Batch root = ThicknessBatch("R", {"5"});
    root.set_number = 0;
    Batch first = ThicknessBatch("R1", {"5"});
    first.set_number = 1;
    first.root_batch = "R";
    Batch second = ThicknessBatch("R2", {"6"});
    second.set_number = 2;
    second.root_batch = "R";
    const std::string page = ReportHtml(ThicknessDownload({root, first, second,
                                                           ThicknessBatch("Alone", {"7"})}),
                                        kContext);
    const size_t r = page.find("<h2>Batch R</h2>");
    const size_t r1 = page.find("<h2>Sub-batch R1 of R</h2>");
    const size_t r2 = page.find("<h2>Sub-batch R2 of R</h2>");
    const size_t alone = page.find("<h2>Batch Alone</h2>");
    ASSERT_TRUE(r < r1 && r1 < r2 && r2 < alone && alone != std::string::npos);
    // The root's section ends after its sub-batches and before the next batch.
    const std::string between = page.substr(r, alone - r);
    EXPECT_EQ(Count(between, "<section"), 3u);
    EXPECT_EQ(Count(between, "</section>"), 3u);
    EXPECT_EQ(Count(page, "<section class=\"batch"), 4u);
    EXPECT_EQ(Count(page, "<section"), Count(page, "</section>"));
}

// A download of 10,000 batches gives a page under 20 MB: the overview and the full sections
// (with their charts) stay within their budgets, only whole rows and sections are left out, every
// row links to a section that is there, and the page says what it leaves out. Sub-batches whose
// root batch has a section of its own stay inside it.
TEST(OmbrixReport, ManyBatchesGiveABoundedPageThatSaysWhatItLeavesOut) {
    struct Case {
        const char* what;
        size_t name_length;
        bool rows_by_count;  // else fewer, for their bytes
    };
    for (const Case& c : {Case{"short names", 6, true}, Case{"long names", 5000, false}}) {
        SCOPED_TRACE(c.what);
        std::vector<Batch> batches;
        for (size_t i = 0; i < 10'000; ++i) {
            std::string name = "B" + std::to_string(i + 1);
            name.resize(std::max(name.size(), c.name_length), 'x');
            Batch b = ThicknessBatch(name, {"4", "5", "6"});
            if (i % 3 != 0) b.root_batch = "R";
            batches.push_back(std::move(b));
        }
        const std::string page = ReportHtml(ThicknessDownload(std::move(batches)), kContext);
        EXPECT_LT(page.size(), 20'000'000u);
        EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
        EXPECT_EQ(Count(page, "<section"), Count(page, "</section>"));
        const size_t sections = Count(page, "<section class=\"batch");
        EXPECT_GT(sections, 0u);
        EXPECT_LT(sections, 10'000u);
        EXPECT_EQ(Count(page, "<a href=\"#batch-"), sections);
        EXPECT_EQ(Count(page, "id=\"batch-" + std::to_string(sections) + "\""), 1u);
        EXPECT_EQ(Count(page, "id=\"batch-" + std::to_string(sections + 1) + "\""), 0u);
        EXPECT_NE(page.find("A full section (facts, statistics, charts) follows for the first " +
                            std::to_string(sections) + " of the 10000 batches"),
                  std::string::npos);
        const size_t overview = page.find("<section class=\"overview\">");
        const std::string table = page.substr(overview, page.find("</table>", overview) - overview);
        const size_t rows = Count(table, "<tr") - 1;
        EXPECT_GE(rows, sections);
        EXPECT_EQ(rows == 1000, c.rows_by_count) << rows;
        EXPECT_LE(rows, 1000u);
        EXPECT_NE(page.find("The overview lists the first " + std::to_string(rows) +
                            " of the 10000 batches"),
                  std::string::npos);
    }
}

TEST(OmbrixReport, TestsOfATesterHaveTheirVerdictMeanAndMinimum) {
    Download d;
    d.family = GaugeFamily::Adhesion;
    d.kind = "VX";
    d.serial = "30077";
    d.pressure_unit = "Pa";
    d.rate_unit = "Pa/s";
    d.tests = {{1, "412", "50", "9", {}, 400, true}, {2, "165", "50", "4", {}, 400, false}};
    const std::string page = ReportHtml(d, kContext);
    EXPECT_NE(page.find("<tr class=\"flagged\" data-test=\"2\">"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"fail\">Fail</span>"), std::string::npos);
    // The mean is shown at the resolution of the values it is the mean of (whole pascals here).
    EXPECT_NE(page.find("data-stat=\"mean\">288<"), std::string::npos);
    EXPECT_NE(page.find("data-stat=\"min\">165<"), std::string::npos);
    EXPECT_NE(page.find("data-stat=\"failed\">1<"), std::string::npos);
    EXPECT_NE(page.find("class=\"bar-fail\""), std::string::npos);
}

TEST(OmbrixReportFigures, HistogramBinsHoldEveryReadingOnce) {
    const std::vector<double> values{1.0, 1.5, 2.0, 2.5, 2.5, 3.0, std::nan("")};
    const Histogram h = MakeHistogram(values, 1);
    size_t total = 0;
    for (const size_t c : h.counts) total += c;
    EXPECT_EQ(total, 6u);
    // Edges sit half a resolution below whole multiples of the width: no value on an edge.
    for (const double v : values) {
        if (std::isnan(v)) continue;
        const double position = (v - h.start) / h.width;
        EXPECT_GT(std::fabs(position - std::round(position)), 1e-6) << v;
    }
}

TEST(OmbrixReportFigures, AxesHaveNiceStepsAndTimestampsReadAsTheyStand) {
    const std::vector<std::pair<double, double>> steps = {
        {0.3, 0.5}, {0.1, 0.1}, {3, 5}, {2.2, 2.5}, {7, 10}, {0.021, 0.025}};
    for (const auto& [rough, nice] : steps) EXPECT_DOUBLE_EQ(NiceStep(rough), nice) << rough;
    const Axis axis = LinearAxis(1.25, 2.3, 5, 0, 100, "");
    ASSERT_FALSE(axis.ticks.empty());
    EXPECT_EQ(axis.ticks.front().label, "1.25");
    EXPECT_EQ(axis.ticks.back().label, "2.50");
    EXPECT_EQ(SecondsOfTimestamp("1970-01-02T00:00:01"), 86401);
    EXPECT_EQ(SecondsOfTimestamp("2024-03-05 14:07:09"), std::nullopt);
    EXPECT_EQ(TimestampOfSeconds(*SecondsOfTimestamp("2024-02-29T23:59:59")),
              "2024-02-29 23:59:59");
}

}  // namespace
}  // namespace ombrix::inspection::report
