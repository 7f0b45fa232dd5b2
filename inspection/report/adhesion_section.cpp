// Adhesion tests: a table of the tests in the converter's values (pressure in the chosen unit,
// dolly size, or a VX tester's limit and verdict) and a bar chart of the pull-off values with
// their mean and minimum.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/number_text.h"
#include "inspection/report/batch_figures.h"
#include "inspection/report/chart_axes.h"
#include "inspection/report/html_text.h"
#include "inspection/report/report_parts.h"
#include "inspection/report/sections.h"
#include "inspection/report/svg_chart.h"
#include "inspection/report/verdict_panel.h"

namespace ombrix::inspection::report {

namespace {

constexpr Plot kPlot{76, 34, 612, 188};

// The resolution the testers' values are shown at: the most decimals among their texts.
int PressureDecimals(const Download& download) {
    // Starting at 0 makes a download without tests, or with whole numbers only, show whole
    // numbers. Texts "3.5" and "12.25" give 2, and their mean 7.875 is then printed with two
    // decimals.
    int decimals = 0;
    for (const AdhesionTest& t : download.tests) {
        decimals = std::max(decimals, DecimalsOfText(TrimmedText(t.pressure)));
    }
    return decimals;
}

// One test with a limit is enough to switch the whole table from the dolly column to the limit and
// status columns, and to add the count of failures to the overview.
bool HasLimits(const Download& download) {
    return std::any_of(download.tests.begin(), download.tests.end(),
                       [](const AdhesionTest& t) { return t.limit_pa.has_value(); });
}

size_t FailedCount(const Download& download) {
    // An empty optional does not compare equal to false, so a test without a verdict is not
    // counted as failed. Writing !t.passed instead would count the tests without a verdict.
    return static_cast<size_t>(std::count_if(download.tests.begin(), download.tests.end(),
                                             [](const AdhesionTest& t) { return t.passed == false; }));
}

void AppendTestsTable(std::string& out, const Download& download) {
    // Decided once for the table, because the header and the rows must agree: six columns with
    // limit and status, five with the dolly size.
    const bool limits = HasLimits(download);
    const std::string pressure = UnitText(download.pressure_unit);
    out += "<table class=\"tests\"><thead><tr><th class=\"num\">Test</th><th class=\"num\">Pressure "
           "(" + pressure + ")</th><th class=\"num\">Rate (" + UnitText(download.rate_unit) +
           ")</th><th class=\"num\">Duration (s)</th>";
    out += limits ? "<th class=\"num\">Limit (Pa)</th><th>Status</th>"
                  : "<th class=\"num\">Dolly (mm)</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const AdhesionTest& t : download.tests) {
        out += t.passed == false ? "<tr class=\"flagged\" data-test=\"" : "<tr data-test=\"";
        out += std::to_string(t.number) + "\">";
        AppendNumberCell(out, std::to_string(t.number));
        AppendValueCell(out, t.pressure, "pressure");
        AppendValueCell(out, t.rate, "rate");
        AppendValueCell(out, t.duration, "duration");
        if (limits) {
            AppendNumberCell(out, t.limit_pa ? std::to_string(*t.limit_pa) : std::string(), "limit");
            out += "<td data-stat=\"status\">";
            // There are three states here, pass, fail and no verdict; the dash keeps a missing
            // verdict from being read as either of the others.
            if (t.passed) {
                out += *t.passed ? "Pass" : "<span class=\"fail\">Fail</span>";
            } else {
                out += "\u2014";
            }
            out += "</td>";
        } else {
            AppendValueCell(out, t.dolly_mm, "dolly");
        }
        out += "</tr>\n";
    }
    out += "</tbody></table>\n";
    // The tester's word against its own limit: a disagreement is shown, not settled.
    for (const AdhesionTest& t : download.tests) {
        // The text below dereferences passed, limit_met and limit_pa without checking them, so it
        // relies on ContradictsLimit() being true only when all three are set.
        if (!t.ContradictsLimit()) continue;
        out += "<p class=\"contradicts\" data-test=\"" + std::to_string(t.number) +
               "\"><strong>Test " + std::to_string(t.number) + ":</strong> the tester says " +
               (*t.passed ? "Pass" : "Fail") + ", but its pressure " + Escaped(t.pressure) +
               " Pa is " + (*t.limit_met ? "at or above" : "below") + " its own limit of " +
               std::to_string(*t.limit_pa) + " Pa.</p>\n";
    }
}

// Values beyond this are far above the others: the upper quartile plus three times the
// interquartile range (an extreme outlier by the usual rule). Infinity with fewer than four values
// or no spread, where nothing stands out.
double OutlierFence(std::vector<double> values) {
    // NaN has to go before the sort, since it has no order against other numbers and std::sort
    // needs a consistent one. The vector is a copy, so the caller's values keep the positions that
    // tie them to their tests.
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
                 values.end());
    if (values.size() < 4) return std::numeric_limits<double>::infinity();
    std::sort(values.begin(), values.end());
    // The quartiles are picked by position, without interpolation. For 1, 2, 3, 4, 5, 6, 7, 50
    // they are values[2] = 3 and values[6] = 7, so the fence is 7 + 3 * 4 = 19 and only 50 lies
    // past it. With exactly four values q3 is the largest one, so none can pass the fence.
    const double q1 = values[values.size() / 4];
    const double q3 = values[(values.size() * 3) / 4];
    if (q3 <= q1) return std::numeric_limits<double>::infinity();
    return q3 + 3 * (q3 - q1);
}

// Works in two passes: the first finds the height of the axis, the second collects the bars, limit
// ticks and markers as path strings. values[i] and download.tests[i] must be the same test, which
// holds because PressureValues gives one entry per test, NaN included. The caller has already
// returned when there are no tests.
void AppendBarChart(std::string& out, const Download& download, const Summary& summary,
                    int decimals) {
    const std::vector<double> values = PressureValues(download);
    const size_t n = values.size();
    const std::string unit = UnitText(download.pressure_unit);
    const double fence = OutlierFence(values);
    // Values past the fence do not raise the axis, or one of them would flatten all the other
    // bars. With 1 to 7 and 50, high is 7 and the axis runs from 0 to 8 in steps of 2.
    double high = 0;
    size_t above = 0;
    for (const double v : values) {
        if (std::isnan(v)) continue;
        if (v > fence) {
            ++above;
        } else {
            high = std::max(high, v);
        }
    }
    for (const AdhesionTest& t : download.tests) {
        // Limits always count, because their ticks are drawn at their true height and have no
        // marker for lying past the axis.
        if (t.limit_pa) high = std::max(high, static_cast<double>(*t.limit_pa));
    }
    std::string marks;  // the bars that go past the top of the axis
    // Bars are placed by their position in the download, counted from 1, and half a unit is added
    // at both ends to leave room for the outer halves of the first and last bar. The minimum step
    // of 1 prevents several ticks within one test.
    const Axis xa = LinearAxis(0.5, static_cast<double>(n) + 0.5, 8, kPlot.left, kPlot.right(),
                               "Test", 1);
    const Axis ya = LinearAxis(0, high, 5, kPlot.bottom(), kPlot.top, "Pull-off (" + unit + ")");
    OpenFigure(out, "Pull-off values of the " + std::to_string(n) + " test" +
                        std::string(Plural(n)) + ", with their mean and minimum");
    SvgChart chart(out, kChartWidth, kChartHeight, kPlot, "Bar chart of the pull-off values");
    // The axis is widened to whole ticks; the bars stand at whole test numbers within it.
    Axis ticks = xa;
    // Only the copy loses ticks; the scale stays as it is for the bars. With five tests the domain
    // 0.5 to 5.5 is widened to 0 to 6, and the ticks 0 and 6 would name no test.
    ticks.ticks.erase(std::remove_if(ticks.ticks.begin(), ticks.ticks.end(),
                                     [&](const Tick& t) {
                                         return t.value < 1 || t.value > static_cast<double>(n);
                                     }),
                      ticks.ticks.end());
    chart.XAxis(ticks);
    chart.YAxis(ya, false);
    // However many tests there are, the bars are two paths: passed (or no verdict) and failed.
    const double slot = (xa.scale(2) - xa.scale(1));
    const double width = std::max(0.6, slot * 0.7);
    std::string bars, failed, limit_ticks;
    for (size_t i = 0; i < n; ++i) {
        // A test without a drawable number leaves its place empty, limit tick included, and the
        // bars after it do not move up.
        if (std::isnan(values[i])) continue;
        const double centre = xa.scale(static_cast<double>(i + 1));
        const bool outlier = values[i] > fence;
        // An outlier's bar is cut at the top of the plot and marked with a triangle. The scale
        // does not clamp, so 50 on an axis ending at 8 would otherwise be drawn far above the
        // plot.
        const double top = outlier ? kPlot.top : ya.scale(values[i]);
        if (outlier) AppendMarker(marks, Marker::Triangle, centre, kPlot.top + 6, 9);
        std::string& path = download.tests[i].passed == false ? failed : bars;
        AppendRectangle(path, centre - width / 2, top, width, kPlot.bottom() - top);
        if (download.tests[i].limit_pa) {
            const double y = ya.scale(static_cast<double>(*download.tests[i].limit_pa));
            // The path moves to the left end of the tick and draws a relative horizontal line:
            // 0.45 of a slot on either side of the centre makes the length of 0.9.
            limit_ticks += 'M';
            AppendCoordinate(limit_ticks, centre - slot * 0.45);
            limit_ticks += ' ';
            AppendCoordinate(limit_ticks, y);
            limit_ticks += 'h';
            AppendCoordinate(limit_ticks, slot * 0.9);
        }
    }
    chart.Path(bars, "bar");
    chart.Path(failed, "bar-fail");
    chart.Path(limit_ticks, "limit-tick");
    chart.Path(marks, "m-outside");
    std::vector<LegendEntry> legend{{"", Marker::None, "", "bar", "Pull-off"}};
    // The optional entries depend on whether the loop collected anything for them, so the legend
    // explains no failed bar, limit or triangle that is not there.
    if (!failed.empty()) legend.push_back({"", Marker::None, "", "bar-fail", "Failed"});
    if (!limit_ticks.empty()) legend.push_back({"limit-tick", Marker::None, "", "", "Limit"});
    if (above > 0) {
        legend.push_back({"", Marker::Triangle, "m-outside", "",
                          "Far above the others, past the axis (" + std::to_string(above) + ")"});
    }
    // With 1 to 7 and 50 the mean is 78 / 8 = 9.75, above the axis end of 8, so its line is left
    // out. The minimum needs no such check against the top, since the smallest value is never past
    // the fence.
    if (summary.count > 0) {
        // A mean pulled past the axis by a value far above the others is in the table only.
        if (summary.mean <= ya.scale.from_high) {
            chart.HorizontalLine(ya.scale(summary.mean), "mean",
                                 "mean " + FixedText(summary.mean, decimals));
        }
        chart.HorizontalLine(ya.scale(summary.minimum), "minimum",
                             "min " + FixedText(summary.minimum, decimals));
        legend.push_back({"mean", Marker::None, "", "", "Mean"});
        legend.push_back({"minimum", Marker::None, "", "", "Minimum"});
    }
    chart.Legend(legend);
    chart.End();
    CloseFigure(out);
}

}  // namespace

// Fills two strings the caller puts in place separately: a one-row table of statistics, and a
// section with the verdicts, tests and chart. Both use the same Summary, so the table and the
// lines in the chart agree. Numbers too large to draw are NaN in these values and therefore
// missing from the statistics too.
void AppendAdhesionParts(const Download& download, std::string& overview, std::string& sections) {
    const std::vector<double> values = PressureValues(download);
    const Summary summary = Summarise(values);
    const int decimals = PressureDecimals(download);
    const std::string unit = UnitText(download.pressure_unit);
    // The converter gives no statistics for testers: these are the report's own, shown at the
    // values' own resolution (a finer mean beside them reads as a different figure).
    const bool limits = HasLimits(download);
    const bool any_verdict = HasVerdicts(download);
    // These columns must stay in step with the header and the row below: six fixed ones, then the
    // failed count and the verdict under the same two flags.
    std::vector<std::string_view> columns{"", "", "", "", "", "c-unit"};
    if (limits) columns.push_back("");
    if (any_verdict) columns.push_back("c-verdict");
    overview += "<table class=\"overview\">" + OverviewColumns(columns) +
                "<thead><tr><th class=\"num\">Tests</th>"
                "<th class=\"num\">Mini&shy;mum</th><th class=\"num\">Maxi&shy;mum</th>"
                "<th class=\"num\">Mean</th><th class=\"num\">Stan&shy;dard devi&shy;ation</th><th>Unit</th>";
    if (limits) overview += "<th class=\"num\">Failed</th>";
    if (any_verdict) overview += "<th>Verdict</th>";
    overview += "</tr></thead>\n<tbody><tr>";
    AppendNumberCell(overview, std::to_string(download.tests.size()), "count");
    // A Summary without values holds zeros, which would read as measurements, so empty texts are
    // passed instead. The deviation needs two values, as it divides by count - 1.
    const bool any = summary.count > 0;
    AppendNumberCell(overview, any ? FixedText(summary.minimum, decimals) : "", "min");
    AppendNumberCell(overview, any ? FixedText(summary.maximum, decimals) : "", "max");
    AppendNumberCell(overview, any ? FixedText(summary.mean, decimals) : "", "mean");
    AppendNumberCell(overview, summary.count > 1 ? FixedText(summary.deviation, decimals) : "",
                     "stddev");
    overview += "<td>" + unit + "</td>";
    if (limits) AppendNumberCell(overview, std::to_string(FailedCount(download)), "failed");
    if (any_verdict) AppendVerdictCell(overview, download.verdicts);
    overview += "</tr></tbody></table>\n";

    sections += "<section class=\"batch\" id=\"" + BatchAnchor(0) + "\">\n<div class=\"keep\">\n"
                "<h2>Tests</h2>\n";
    AppendVerdictPanel(sections, download.verdicts);
    // This early way out has to close the div and the section opened above, just as the normal end
    // does.
    if (download.tests.empty()) {
        sections += "<p class=\"none\">The tester sent no tests.</p>\n</div>\n</section>\n";
        return;
    }
    AppendTestsTable(sections, download);
    AppendBarChart(sections, download, summary, decimals);
    // These tests appear in the table with their text but have no bar, so the reader is given
    // their number.
    AppendUndrawableNote(sections, CountUndrawable(download), "test");
    sections += "</div>\n</section>\n";
}

}  // namespace ombrix::inspection::report
