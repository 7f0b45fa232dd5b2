// Climate batches: the converter's statistics of each quantity, a time chart of the temperatures
// (one axis) and the relative humidity (a second axis), and the dew-point margin against the
// painting rule, with every reading that breaks it marked and counted.
#include <cmath>
#include <limits>

#include "base/number_text.h"
#include "inspection/report/batch_figures.h"
#include "inspection/report/html_text.h"
#include "inspection/report/report_parts.h"
#include "inspection/report/sections.h"
#include "inspection/report/svg_chart.h"
#include "inspection/report/verdict_panel.h"

namespace ombrix::inspection::report {

namespace {

// Room on both sides for the two value axes.
constexpr Plot kPlot{76, 34, 568, 188};

// Quantity positions of a climate batch, in the converter's column order.
constexpr size_t kAir = 0;
// These indexes address batch.quantities and batch.statistics alike, so the statistics must follow
// the same column order.
constexpr size_t kSurface = 1;
constexpr size_t kHumidity = 2;
constexpr size_t kDewPoint = 3;

// One line of the time chart. `quantity` picks the column the values come from, and the two
// classes style the line and its markers separately.
struct Series {
    size_t quantity;
    const char* line_class;
    const char* marker_class;
    Marker marker;
    const char* legend;  // short: four entries and the margin's share one row
};

// The order matters: AppendTimeChart reads temperatures[1] as the surface values when it rings the
// breaking readings, so a series put before Surface would move the rings to another line.
constexpr Series kTemperatureSeries[] = {
    {kAir, "s-air", "m-air", Marker::Circle, "Air"},
    {kSurface, "s-surface", "m-surface", Marker::Square, "Surface"},
    {kDewPoint, "s-dew", "m-dew", Marker::Diamond, "Dew point"},
};
// Kept out of the array above because it is drawn against the right axis and must not widen the
// temperature axis.
constexpr Series kHumiditySeries{kHumidity, "s-rh", "m-rh", Marker::Triangle, "RH (right axis)"};

// A batch with too few columns gives an empty unit instead of an index past the end.
std::string UnitOf(const Batch& batch, size_t quantity) {
    return quantity < batch.quantities.size() ? UnitText(batch.quantities[quantity].unit)
                                              : std::string();
}

// Grows the bounds in place and never resets them, so the caller's starting values count as part
// of the range. NaN stands for a missing value and leaves the bounds alone.
void Widen(double& low, double& high, std::span<const double> values) {
    for (const double v : values) {
        if (std::isnan(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
    }
}

// Where the readings stand along the x axis: the gauge's clock when every reading has a time,
// otherwise their numbers.
struct XPositions {
    // One position per reading, in reading order. The charts pair it by index with their value
    // lists, which therefore keep a NaN for a missing value instead of dropping it.
    std::vector<double> x;
    Axis axis;
};

XPositions PositionsOf(const Batch& batch, const Plot& plot) {
    XPositions p;
    const size_t n = batch.readings.size();
    // The first time must lie before the last. A single reading, or a clock that stood still, has
    // no span to spread along a time axis and falls back to reading numbers.
    if (std::optional<std::vector<double>> times = ReadingTimes(batch); times && n > 1 &&
                                                                        times->front() < times->back()) {
        p.x = std::move(*times);
        // The ends are searched for, not taken from front and back, since a clock set back midway
        // puts times outside them: 100, 90, 120 passes the test above, yet its lowest time is 90.
        double low = p.x.front(), high = p.x.front();
        Widen(low, high, p.x);
        p.axis = TimeAxis(static_cast<int64_t>(low), static_cast<int64_t>(high), 7, plot.left,
                          plot.right(), "Time of the gauge's clock");
        return p;
    }
    p.x.resize(n);
    for (size_t i = 0; i < n; ++i) p.x[i] = static_cast<double>(i + 1);
    // The least step of 1 keeps ticks off fractions of a reading. For no readings the domain is
    // the single value 1, not the reversed range from 1 to 0.
    p.axis = LinearAxis(1, static_cast<double>(std::max<size_t>(n, 1)), 8, plot.left, plot.right(),
                        "Reading", 1);
    return p;
}

std::string RuleText(const MarginCheck& check, const std::string& unit) {
    return FixedText(check.rule, 1) + " " + unit;
}

// Draws all four series over one x axis, then the rings. `at` and `check` must come from this same
// batch, because their lists are indexed by its reading numbers.
void AppendTimeChart(std::string& out, const Batch& batch, const XPositions& at,
                     const MarginCheck& check) {
    const size_t n = batch.readings.size();
    // Above this count the lines are drawn without markers, and the legend entries below leave
    // them out too.
    const bool marked = n <= kMarkedReadings;
    std::vector<std::vector<double>> temperatures;
    // Crossed infinities let the first real number set both bounds. The three temperatures widen
    // the same pair, so they share one scale and can be compared by eye.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Series& s : kTemperatureSeries) {
        temperatures.push_back(QuantityValues(batch, s.quantity));
        Widen(low, high, temperatures.back());
    }
    const std::vector<double> humidity = QuantityValues(batch, kHumidity);
    double rh_low = std::numeric_limits<double>::infinity(), rh_high = -rh_low;
    Widen(rh_low, rh_high, humidity);
    // Still crossed means that no reading has a humidity. Setting both to 50 gives LinearAxis a
    // single finite value, around which it makes a domain.
    if (rh_low > rh_high) rh_low = rh_high = 50;
    const std::string unit = UnitOf(batch, kAir);
    // The low value goes with the plot's bottom because y grows downwards in the drawing.
    const Axis ya = LinearAxis(low, high, 5, kPlot.bottom(), kPlot.top,
                               "Temperature (" + unit + ")");
    // The bounds are held to 0 and 100 before the axis is made, so a highest reading of 103 counts
    // as 100 and does not stretch the scale.
    const Axis yr = LinearAxis(std::max(0.0, rh_low), std::min(100.0, rh_high), 5, kPlot.bottom(),
                               kPlot.top, "Relative humidity (" + UnitOf(batch, kHumidity) + ")");
    std::string caption = "Temperatures and relative humidity of the " + std::to_string(n) +
                          " reading" + std::string(Plural(n));
    // With more readings than the plot is wide, several must share a column, and the caption tells
    // the reader what the line then shows.
    if (n > static_cast<size_t>(kPlot.width)) {
        caption += " (each pixel column spans the lowest to the highest value in it)";
    }
    // The chart writes into the same `out`, so the figure has to be opened before it and closed
    // only after chart.End().
    OpenFigure(out, caption);
    SvgChart chart(out, kChartWidth, kChartHeight, kPlot, "Time chart of batch " + BatchTitle(batch));
    chart.XAxis(at.axis);
    chart.YAxis(ya, false);
    chart.YAxis(yr, true);
    std::vector<LegendEntry> legend;
    for (size_t i = 0; i < std::size(kTemperatureSeries); ++i) {
        const Series& s = kTemperatureSeries[i];
        const Points points{at.x, temperatures[i]};
        chart.Path(LinePath(points, at.axis.scale, ya.scale, kPlot), s.line_class);
        if (marked) {
            chart.Path(MarkerPath(s.marker, points, at.axis.scale, ya.scale, kPlot, 5),
                       s.marker_class);
        }
        legend.push_back({s.line_class, marked ? s.marker : Marker::None, s.marker_class, "",
                          s.legend});
    }
    const Points rh{at.x, humidity};
    chart.Path(LinePath(rh, at.axis.scale, yr.scale, kPlot), kHumiditySeries.line_class);
    if (marked) {
        chart.Path(MarkerPath(kHumiditySeries.marker, rh, at.axis.scale, yr.scale, kPlot, 5),
                   kHumiditySeries.marker_class);
    }
    legend.push_back({kHumiditySeries.line_class, marked ? kHumiditySeries.marker : Marker::None,
                      kHumiditySeries.marker_class, "", kHumiditySeries.legend});
    // A reading too close to the dew point is ringed on its surface temperature.
    std::vector<double> breaking_surface(n, std::numeric_limits<double>::quiet_NaN());
    // `breaking` is NaN for a reading that keeps the rule, so those stay NaN here as well. The
    // others take the surface temperature, as the margin itself would be meaningless on this axis.
    for (size_t i = 0; i < n; ++i) {
        if (!std::isnan(check.breaking[i])) breaking_surface[i] = temperatures[1][i];
    }
    // Drawn whatever `marked` says, so that a break still shows in a long batch. Size 11 against
    // the markers' 5 leaves the surface marker visible inside its ring.
    chart.Path(MarkerPath(Marker::Circle, Points{at.x, breaking_surface}, at.axis.scale, ya.scale,
                          kPlot, 11),
               "m-break");
    legend.push_back({"", Marker::Circle, "m-break", "",
                      "Margin &lt; " + RuleText(check, unit) + " (" +
                          std::to_string(check.broken) + ")"});
    chart.Legend(legend);
    chart.End();
    CloseFigure(out);
}

void AppendMarginChart(std::string& out, const Batch& batch, const XPositions& at,
                       const MarginCheck& check) {
    const std::string unit = UnitOf(batch, kAir);
    // Starting from the rule keeps its line on the chart even when no margin comes near it. With a
    // rule of 3 and margins from 5 to 8, low is 3 and high 8; zero is then taken in below, so the
    // axis covers 0 to 8.
    double low = check.rule, high = check.rule;
    Widen(low, high, check.margins);
    const Axis ya = LinearAxis(std::min(low, 0.0), high, 5, kPlot.bottom(), kPlot.top,
                               "Surface minus dew point (" + unit + ")");
    OpenFigure(out, "Dew-point margin: the surface should stay at least " + RuleText(check, unit) +
                        " above the dew point");
    SvgChart chart(out, kChartWidth, kChartHeight, kPlot,
                   "Dew-point margin of batch " + BatchTitle(batch));
    chart.XAxis(at.axis);
    chart.YAxis(ya, false);
    // The zone below the rule, hatched so that it reads in black and white too.
    std::string zone;
    // The zone runs from the rule down to the plot's bottom. The axis starts at or below the rule,
    // so the height cannot be negative.
    const double rule_y = ya.scale(check.rule);
    AppendRectangle(zone, kPlot.left, rule_y, kPlot.width, kPlot.bottom() - rule_y);
    chart.Path(zone, "zone");
    chart.HorizontalLine(rule_y, "limit", "rule " + RuleText(check, unit));
    const Points points{at.x, check.margins};
    const bool marked = check.margins.size() <= kMarkedReadings;
    chart.Path(LinePath(points, at.axis.scale, ya.scale, kPlot), "s-margin");
    if (marked) {
        chart.Path(MarkerPath(Marker::Circle, points, at.axis.scale, ya.scale, kPlot, 4),
                   "m-margin");
    }
    // Here the values in `breaking` are used as they are: they are margins, so each cross lands on
    // the margin line. Like the rings, the crosses do not depend on `marked`.
    chart.Path(MarkerPath(Marker::Cross, Points{at.x, check.breaking}, at.axis.scale, ya.scale,
                          kPlot, 9),
               "m-break");
    chart.Legend({{"s-margin", marked ? Marker::Circle : Marker::None, "m-margin", "", "Margin"},
                  {"", Marker::None, "", "swatch-zone", "Below the rule"},
                  {"", Marker::Cross, "m-break", "",
                   "Breaking the rule (" + std::to_string(check.broken) + ")"}});
    chart.End();
    CloseFigure(out);
}

void AppendStatisticsTable(std::string& out, const Batch& batch) {
    out += "<table class=\"statistics\" data-batch=\"";
    AppendEscaped(out, batch.name);
    out += "\"><thead><tr><th>Quantity</th><th class=\"num\">Readings</th>"
           "<th class=\"num\">Minimum</th><th class=\"num\">Maximum</th><th class=\"num\">Mean</th>"
           "<th class=\"num\">Standard deviation</th><th>Unit</th></tr></thead>\n<tbody>\n";
    // Stops at the shorter list, so a quantity without statistics gets no row.
    for (size_t q = 0; q < batch.quantities.size() && q < batch.statistics.size(); ++q) {
        const Statistics& s = batch.statistics[q];
        out += "<tr data-quantity=\"";
        AppendEscaped(out, batch.quantities[q].name);
        out += "\"><th scope=\"row\">" + QuantityTitle(batch.quantities[q].name) + "</th>";
        AppendValueCell(out, s.count, "count");
        AppendValueCell(out, s.minimum, "min");
        AppendValueCell(out, s.maximum, "max");
        AppendValueCell(out, s.mean, "mean");
        AppendValueCell(out, s.deviation, "stddev");
        out += "<td>" + UnitText(batch.quantities[q].unit) + "</td></tr>\n";
    }
    out += "</tbody></table>\n";
}

// The count is out of the readings whose margin is known, not out of all readings. With 2 broken,
// 40 known and a rule of 3 the text reads "2 of 40 readings below 3.0" and the unit; the lowest
// margin follows only when there is one.
std::string MarginVerdict(const MarginCheck& check, const std::string& unit) {
    std::string text = "<span class=\"" + std::string(check.broken ? "count-bad" : "") +
                       "\" data-stat=\"margin-broken\">" + std::to_string(check.broken) +
                       "</span> of " + std::to_string(check.known) + " reading" +
                       std::string(Plural(check.known)) + " below " + RuleText(check, unit);
    if (check.lowest) {
        text += "; lowest margin " + FixedText(*check.lowest, check.decimals) + " " + unit;
    }
    return text;
}

void AppendBatchSection(std::string& out, size_t index, const Batch& batch) {
    // Checked once and handed to the facts and both charts, so that their counts and marks agree.
    const MarginCheck check = CheckDewPointMargin(batch);
    const std::string unit = UnitOf(batch, kAir);
    out += "<section class=\"batch\" id=\"" + BatchAnchor(index) + "\">\n<div class=\"keep\">\n"
           "<h2>Batch " + BatchTitle(batch) + "</h2>\n";
    AppendVerdictPanel(out, batch.verdicts);
    out += "<table class=\"facts\">\n";
    AppendFactRow(out, "Time", TimeText(batch.timestamp));
    // The serial number is shown only beside a probe type; a blank type drops the whole row.
    if (batch.probe_type && !TrimmedText(*batch.probe_type).empty()) {
        std::string probe = Escaped(TrimmedText(*batch.probe_type));
        if (batch.probe_serial) probe += ", serial number " + Escaped(TrimmedText(*batch.probe_serial));
        AppendFactRow(out, "Probe", probe);
    }
    AppendFactRow(out, "Readings", std::to_string(batch.readings.size()));
    AppendFactRow(out, "Dew-point margin", MarginVerdict(check, unit));
    out += "</table>\n";
    AppendStatisticsTable(out, batch);
    if (batch.readings.empty()) {
        out += "<p class=\"none\">No readings to chart.</p>\n";
    } else {
        // Both charts take the same positions, so a reading stands at the same x in each.
        const XPositions at = PositionsOf(batch, kPlot);
        AppendTimeChart(out, batch, at, check);
        AppendMarginChart(out, batch, at, check);
    }
    out += "</div>\n</section>\n";
}

}  // namespace

// Fills the overview table and the batch sections in one pass over the batches. Each has its own
// limits on count and bytes, and the result tells how many of each were written.
PartsShown AppendClimateParts(const Download& download, std::string& overview,
                              std::string& sections, const PartBudget& budget) {
    // Every batch of a download is in its units: the headers name them.
    const std::string temperature =
        UnitText(download.units == UnitSystem::Imperial ? "F" : "C");
    const bool any_verdict = HasVerdicts(download);
    // One class per column, in the order of the header cells below; the verdict column is added to
    // the classes, the header and the rows under the same condition.
    std::vector<std::string_view> columns{"c-name", "c-time", "", "", "", "", ""};
    if (any_verdict) columns.push_back("c-verdict");
    overview += "<table class=\"overview\">" + OverviewColumns(columns) +
                "<thead><tr><th>Batch</th><th>Time</th>"
                "<th class=\"num\">Read&shy;ings</th><th class=\"num\">Mean air temp. (" +
                temperature + ")</th><th class=\"num\">Mean RH (%)</th>"
                "<th class=\"num\">Lowest margin (" + temperature + ")</th>"
                "<th class=\"num\">Below the rule</th>";
    if (any_verdict) overview += "<th>Verdict</th>";
    overview += "</tr></thead>\n<tbody>\n";
    PartsShown shown;
    bool sections_full = false, rows_full = false;
    // Either part may fill up first; the loop goes on for the other and ends early only when both
    // are full.
    for (size_t i = 0; i < download.batches.size() && !(sections_full && rows_full); ++i) {
        const Batch& batch = download.batches[i];
        sections_full = sections_full || shown.sections >= budget.sections;
        // The section comes before the row because the row's first cell has to know whether the
        // batch has one.
        const bool has_section =
            !sections_full && AppendWithin(sections, budget.section_bytes, [&](std::string& out) {
                AppendBatchSection(out, i, batch);
            });
        if (has_section) ++shown.sections;
        // The first section refused ends them all, even if a later one is shorter, so the sections
        // shown are those of the first batches without a gap. With room for 2, the third batch
        // sets this and still may get a row.
        sections_full = !has_section;
        rows_full = rows_full || shown.rows >= budget.rows;
        // Skips only the row; later batches can still add sections.
        if (rows_full) continue;
        const MarginCheck check = CheckDewPointMargin(batch);
        // A batch without readings, or without this column's statistics, gives an empty value
        // instead of a mean.
        const auto mean = [&](size_t q) {
            return q < batch.statistics.size() && batch.readings.size() > 0
                       ? batch.statistics[q].mean
                       : ValueText();
        };
        // The row is built as one piece, so it is counted only when the whole of it fitted.
        rows_full = !AppendWithin(overview, budget.overview_bytes, [&](std::string& out) {
            out += "<tr>" + BatchCell(i, batch, has_section) + "<td>" + TimeText(batch.timestamp) +
                   "</td>";
            AppendNumberCell(out, std::to_string(batch.readings.size()));
            AppendValueCell(out, mean(kAir));
            AppendValueCell(out, mean(kHumidity));
            AppendNumberCell(out, check.lowest ? FixedText(*check.lowest, check.decimals) + " " +
                                                     UnitOf(batch, kAir)
                                               : std::string());
            AppendNumberCell(out, std::to_string(check.broken));
            if (any_verdict) AppendVerdictCell(out, batch.verdicts);
            out += "</tr>\n";
        });
        if (!rows_full) ++shown.rows;
    }
    // Written outside the byte budget, so the table is closed even when its rows were cut short.
    overview += "</tbody></table>\n";
    if (download.batches.empty()) overview += "<p class=\"none\">The download holds no batches.</p>\n";
    return shown;
}

}  // namespace ombrix::inspection::report
