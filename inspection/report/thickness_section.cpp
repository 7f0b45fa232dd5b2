// Thickness batches: statistics from the converter, a run chart with the PA2 limits and the
// readings outside them, a histogram; sub-batches inside their root batch's section.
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

// The margins hold what SvgChart draws outside the plot. In the 720 by 282 picture the right edge
// is 688 and the bottom 222, which leaves tick labels at 240 and the caption at 260, the legend at
// 22 and the left caption at 24. The width also sets when a run chart turns into an envelope:
// above 612 readings.
constexpr Plot kPlot{76, 34, 612, 188};

// Worked out once per batch and handed to both its section and its overview row, so the two give
// the same counts.
struct ThicknessFigures {
    std::vector<double> values;  // one per reading, NaN where it has no number
    std::optional<double> lower, upper;  // PA2MIN, PA2MAX
    OutsideCount outside;
    int decimals = 0;
    size_t numbers = 0;  // readings whose value is a number a chart can draw
    size_t undrawable = 0;  // readings whose number is too large to draw
};

// Fewer readings than this get no histogram: one or two bars would fill the chart and say
// nothing that the run chart does not show reading by reading.
constexpr size_t kFewestForHistogram = 5;

// Reads quantity 0 alone, the one whose unit UnitOf takes.
ThicknessFigures FiguresOf(const Batch& batch) {
    ThicknessFigures f;
    f.values = QuantityValues(batch, 0);
    f.decimals = ValueDecimals(batch, 0);
    // Readings without a number stay in the values as NaN, to keep their position, but are not
    // counted here.
    for (const double v : f.values) f.numbers += std::isnan(v) ? 0 : 1;
    f.undrawable = CountUndrawable(batch, 0);
    if (batch.pa2) {
        const double lower = NumberOf(batch.pa2->minimum);
        const double upper = NumberOf(batch.pa2->maximum);
        // A limit that is not a number stays empty: no line is drawn for it and it does not
        // stretch an axis, while the other limit still works.
        if (!std::isnan(lower)) f.lower = lower;
        if (!std::isnan(upper)) f.upper = upper;
        f.outside = CountOutside(f.values, f.lower, f.upper);
    }
    return f;
}

std::string UnitOf(const Batch& batch) {
    return batch.quantities.empty() ? std::string() : UnitText(batch.quantities.front().unit);
}

// Shows the limit's own text, trimmed and escaped, rather than a number formatted anew; an absent
// one reads "?". A limit that has text but no number is therefore still shown in the facts.
std::string LimitText(const ValueText& text) { return text ? Escaped(TrimmedText(*text)) : "?"; }

std::string OutsideText(const ThicknessFigures& f) {
    return std::to_string(f.outside.below) + " below, " + std::to_string(f.outside.above) +
           " above";
}

// Needs at least one reading with a number: without one, and without limits, the range would stay
// infinite. AppendBatchSection checks this before the call.
void AppendRunChart(std::string& out, const Batch& batch, const ThicknessFigures& f,
                    const std::string& unit) {
    const size_t n = f.values.size();
    std::vector<double> x(n);
    // Positions count from 1 and include readings without a number, so a missing third reading
    // leaves a gap at 3 and the fourth stays at 4.
    for (size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i + 1);
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const double v : f.values) {
        if (std::isnan(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // The limits widen the range, so their lines fall inside the plot even when the readings are
    // far from them: readings of 90 to 110 with limits 80 and 120 give a range of 80 to 120.
    for (const std::optional<double>& limit : {f.lower, f.upper}) {
        if (limit) {
            low = std::min(low, *limit);
            high = std::max(high, *limit);
        }
    }
    const Axis xa = LinearAxis(1, static_cast<double>(std::max<size_t>(n, 1)), 8, kPlot.left,
                               kPlot.right(), "Reading", 1);
    // Bottom is passed before top because SVG's y grows downwards: the lowest value belongs at the
    // larger coordinate.
    const Axis ya = LinearAxis(low, high, 5, kPlot.bottom(), kPlot.top,
                               "Thickness (" + unit + ")");
    std::string caption = "Run chart: the " + std::to_string(n) + " reading" +
                          std::string(Plural(n)) + " in the order taken";
    // The same test as in LinePath, since the plot's width is a whole number. If either changes,
    // the caption no longer says how the line was drawn.
    if (n > static_cast<size_t>(kPlot.width)) {
        caption += " (each pixel column spans the lowest to the highest reading in it)";
    }
    OpenFigure(out, caption);
    SvgChart chart(out, kChartWidth, kChartHeight, kPlot, "Run chart of batch " + BatchTitle(batch));
    chart.XAxis(xa);
    chart.YAxis(ya, false);
    // The legend sample has a marker under the same condition as the series below; the two tests
    // have to stay alike.
    std::vector<LegendEntry> legend{
        {"s-thickness", n <= kMarkedReadings ? Marker::Circle : Marker::None, "m-thickness", "",
         "Reading"}};
    // The limits go in before the series, so the readings are painted over them. The number places
    // the line, while the label quotes the limit's own text.
    if (f.upper) {
        chart.HorizontalLine(ya.scale(*f.upper), "limit", "PA2 max " + LimitText(batch.pa2->maximum));
    }
    if (f.lower) {
        chart.HorizontalLine(ya.scale(*f.lower), "limit", "PA2 min " + LimitText(batch.pa2->minimum));
    }
    // Holds views of x and the values, not copies, so both must stay unchanged while the paths are
    // built.
    const Points points{x, f.values};
    chart.Path(LinePath(points, xa.scale, ya.scale, kPlot), "s-thickness");
    // 150 is well below the 612 columns, so each marker drawn here stands for one reading, never
    // for a column's extremes.
    if (n <= kMarkedReadings) {
        chart.Path(MarkerPath(Marker::Circle, points, xa.scale, ya.scale, kPlot, 5), "m-thickness");
    }
    if (f.lower || f.upper) {
        legend.push_back({"limit", Marker::None, "", "", "PA2 limits"});
        // Readings outside the limits are marked whatever the size of the batch. Above 612
        // readings a column shows at most two triangles, while the legend gives the full count:
        // three readings above the maximum in one column appear as two.
        const std::vector<double> outside = OutsideValues(f.values, f.lower, f.upper);
        chart.Path(MarkerPath(Marker::Triangle, Points{x, outside}, xa.scale, ya.scale, kPlot, 9),
                   "m-outside");
        legend.push_back({"", Marker::Triangle, "m-outside", "",
                          "Outside the limits (" + std::to_string(f.outside.total()) + ")"});
    }
    // What failed a verdict: readings below 80 % or 90 % of NDFT, above the maximum, or in a spot
    // whose mean is outside its band.
    if (const std::vector<size_t> failed = FailedPositions(batch.verdicts); !failed.empty()) {
        // A series as long as the readings, NaN except where a verdict failed, so MarkerPath can
        // place the crosses with the same x values.
        std::vector<double> marked(n, std::numeric_limits<double>::quiet_NaN());
        for (const size_t p : failed) {
            // Positions are indexes from 0: position 4 is the fifth reading, drawn at x = 5. One
            // past the end is passed over, and a failed reading without a number stays NaN and
            // gets no cross.
            if (p < n) marked[p] = f.values[p];
        }
        // Larger than the other markers, so that a cross shows around a triangle at the same point.
        chart.Path(MarkerPath(Marker::Cross, Points{x, marked}, xa.scale, ya.scale, kPlot, 15),
                   "m-failed");
        legend.push_back({"", Marker::Cross, "m-failed", "",
                          "Failed a verdict (" + std::to_string(failed.size()) + ")"});
    }
    // The legend is written last because its entries are collected as the series are drawn. The
    // chart has to end before the figure around it is closed.
    chart.Legend(legend);
    chart.End();
    CloseFigure(out);
}

void AppendHistogram(std::string& out, const Batch& batch, const ThicknessFigures& f,
                     const std::string& unit) {
    const Histogram h = MakeHistogram(f.values, f.decimals);
    size_t tallest = 0;
    for (const size_t c : h.counts) tallest = std::max(tallest, c);
    double low = h.start, high = h.end();
    // The axis covers the limits as well as the bins: bins from 80 to 120 with a maximum of 150
    // give a range of 80 to 150, so the limit's line shows to the right of the bars.
    for (const std::optional<double>& limit : {f.lower, f.upper}) {
        if (limit) {
            low = std::min(low, *limit);
            high = std::max(high, *limit);
        }
    }
    const Axis xa = LinearAxis(low, high, 8, kPlot.left, kPlot.right(), "Thickness (" + unit + ")");
    // Starts at 0, so the height of a bar is in proportion to its count.
    const Axis ya = LinearAxis(0, static_cast<double>(tallest), 5, kPlot.bottom(), kPlot.top,
                               "Readings", 1);
    OpenFigure(out, "Histogram: readings per " + FixedText(h.width, DecimalsOfStep(h.width)) +
                        " " + unit + " of thickness");
    SvgChart chart(out, kChartWidth, kChartHeight, kPlot, "Histogram of batch " + BatchTitle(batch));
    chart.XAxis(xa);
    chart.YAxis(ya, false);
    std::string bars;
    for (size_t i = 0; i < h.counts.size(); ++i) {
        // An empty bin would add a rectangle of no height, which a stroked class would show as a
        // line on the axis.
        if (h.counts[i] == 0) continue;
        // Bin i runs from start + i * width to start + (i + 1) * width: with start 80 and width 5,
        // bin 2 is 90 to 95. The right edge of one bin and the left edge of the next come from the
        // same sum, so neighbours meet.
        const double left = xa.scale(h.start + h.width * static_cast<double>(i));
        const double right = xa.scale(h.start + h.width * static_cast<double>(i + 1));
        const double top = ya.scale(static_cast<double>(h.counts[i]));
        // The rectangle hangs from its top edge down to the axis, as y grows downwards.
        AppendRectangle(bars, left, top, right - left, kPlot.bottom() - top);
    }
    chart.Path(bars, "bar");
    std::vector<LegendEntry> legend{{"", Marker::None, "", "bar", "Readings in the bin"}};
    // Drawn after the bars, so that a limit crossing a bar stays visible.
    if (f.upper) chart.VerticalLine(xa.scale(*f.upper), "limit", "PA2 max");
    if (f.lower) chart.VerticalLine(xa.scale(*f.lower), "limit", "PA2 min");
    if (f.lower || f.upper) legend.push_back({"limit", Marker::None, "", "", "PA2 limits"});
    chart.Legend(legend);
    chart.End();
    CloseFigure(out);
}

// Said under the verdicts when one of them gives a mean: it is the verdict's own, computed from
// the readings, while the statistics table (and the overview) show the gauge's.
constexpr std::string_view kMeansNote =
    "<p class=\"none means-note\">A mean in the verdicts above is computed from the readings as "
    "listed, exactly; the mean in the statistics is the gauge's own, which it rounds its own way, "
    "so the two can differ in the last decimal.</p>\n";

// Whether a verdict gives the batch's mean (ISO 19840's first finding): spot and area means are
// of parts of the batch, which the statistics do not show.
bool MentionsMean(const std::vector<Verdict>& verdicts) {
    for (const Verdict& v : verdicts) {
        for (const std::string& finding : v.findings) {
            // Matches only at the start of the finding and with the space, so "spot mean" does not
            // count. The test rests on the wording of the findings: if that changes, the note
            // about the two means disappears without an error.
            if (finding.starts_with("mean ")) return true;
        }
    }
    return false;
}

// Shows the first statistics entry as the batch holds it and calculates nothing from the readings.
// A batch without an entry gets a row from default statistics, so the table keeps its shape.
void AppendStatisticsTable(std::string& out, const Batch& batch, const std::string& unit) {
    const Statistics s = batch.statistics.empty() ? Statistics{} : batch.statistics.front();
    out += "<table class=\"statistics\" data-batch=\"";
    AppendEscaped(out, batch.name);
    out += "\"><caption>The gauge's statistics</caption><thead><tr><th class=\"num\">Readings</th><th class=\"num\">Minimum</th>"
           "<th class=\"num\">Maximum</th><th class=\"num\">Mean</th>"
           "<th class=\"num\">Standard deviation</th><th>Unit</th></tr></thead>\n<tbody><tr "
           "data-quantity=\"thickness\">";
    // The cells follow the order of the header above; moving one means moving both.
    AppendValueCell(out, s.count, "count");
    AppendValueCell(out, s.minimum, "min");
    AppendValueCell(out, s.maximum, "max");
    AppendValueCell(out, s.mean, "mean");
    AppendValueCell(out, s.deviation, "stddev");
    out += "<td>" + unit + "</td></tr></tbody></table>\n";
    if (s.computed) {
        out += "<p class=\"computed\">Computed by ombrix from the readings: the document gives no "
               "statistics for this batch.</p>\n";
    }
}

void AppendOptionalFact(std::string& out, std::string_view name,
                        const std::optional<std::string>& text) {
    // Text of nothing but spaces counts as absent, so no row with an empty value appears.
    if (text && !TrimmedText(*text).empty()) AppendFactRow(out, name, Escaped(*text));
}

void AppendFacts(std::string& out, const Batch& batch, const ThicknessFigures& f,
                 const std::string& unit) {
    out += "<table class=\"facts\">\n";
    AppendFactRow(out, "Time", TimeText(batch.timestamp));
    std::string probe = batch.probe_type ? Escaped(TrimmedText(*batch.probe_type)) : std::string();
    if (batch.probe_serial) probe += ", serial number " + Escaped(TrimmedText(*batch.probe_serial));
    if (!probe.empty()) AppendFactRow(out, "Probe", probe);
    AppendOptionalFact(out, "Coating", batch.coating);
    AppendOptionalFact(out, "Substrate", batch.substrate);
    AppendOptionalFact(out, "Calibration", batch.calibration);
    if (batch.pa2) {
        const PA2Limits& p = *batch.pa2;
        std::string limits = LimitText(p.minimum) + " to " + LimitText(p.maximum) + " " + unit;
        // The spot rules are added only when both of their numbers are present. With all of them
        // the row reads like "80 to 120 µm; spot means 90 % to 110 %; 5 spots of 3 readings".
        if (p.percent_minimum && p.percent_maximum) {
            limits += "; spot means " + LimitText(p.percent_minimum) + " % to " +
                      LimitText(p.percent_maximum) + " %";
        }
        if (p.spots && p.readings) {
            limits += "; " + LimitText(p.spots) + " spots of " + LimitText(p.readings) + " readings";
        }
        AppendFactRow(out, "PA2 limits", limits);
        // The total counts readings that have a number, not all of them: ten readings, one without
        // a number and two too low, give "2 of 9 readings (2 below, 0 above)". The class name is
        // left empty when none is outside.
        AppendFactRow(out, "Outside the limits",
                      "<span class=\"" + std::string(f.outside.total() ? "count-bad" : "") + "\">" +
                          std::to_string(f.outside.total()) + " of " + std::to_string(f.numbers) +
                          " reading" + std::string(Plural(f.numbers)) + "</span> (" +
                          OutsideText(f) + ")");
    }
    if (batch.pspc_setpoint) {
        AppendFactRow(out, "PSPC setpoint", LimitText(batch.pspc_setpoint) + " " + unit);
    }
    out += "</table>\n";
}

// Writes one batch as heading, verdicts, facts, statistics and charts. A sub-batch closes its own
// section, but a root batch leaves its section open so that the sub-batches after it nest inside;
// AppendThicknessParts keeps track of that open section and closes it.
void AppendBatchSection(std::string& out, size_t index, const Batch& batch,
                        const ThicknessFigures& f) {
    const std::string unit = UnitOf(batch);
    const bool sub = batch.root_batch.has_value();
    out += "<section class=\"batch";
    out += sub ? " sub-batch" : "";
    // The index is the batch's place in the download. The overview row is given the same index, so
    // its link and this id agree.
    out += "\" id=\"" + BatchAnchor(index) + "\">\n<div class=\"keep\">\n<h2>";
    if (sub) {
        out += "Sub-batch " + BatchTitle(batch) + " of " + Escaped(*batch.root_batch);
    } else {
        out += "Batch " + BatchTitle(batch);
    }
    out += "</h2>\n";
    AppendVerdictPanel(out, batch.verdicts);
    // Two means of one batch may differ in their last decimal: each says whose it is.
    if (MentionsMean(batch.verdicts)) out += kMeansNote;
    AppendFacts(out, batch, f, unit);
    AppendStatisticsTable(out, batch, unit);
    if (f.numbers == 0) {
        out += "<p class=\"none\">No readings to chart.</p>\n";
    } else {
        AppendRunChart(out, batch, f, unit);
        // Counts readings with a number: six readings of which two have none make four, so there
        // is no histogram.
        if (f.numbers >= kFewestForHistogram) {
            AppendHistogram(out, batch, f, unit);
        } else {
            out += "<p class=\"none\">No histogram below " + std::to_string(kFewestForHistogram) +
                   " readings: the run chart shows each one.</p>\n";
        }
    }
    AppendUndrawableNote(out, f.undrawable, "reading");
    out += "</div>\n";
    if (!sub) return;  // the root batch's section is closed after its sub-batches
    out += "</section>\n";
}

void AppendOverviewRow(std::string& out, size_t index, const Batch& batch,
                       const ThicknessFigures& f, bool any_pa2, bool any_verdict,
                       bool has_section) {
    const Statistics s = batch.statistics.empty() ? Statistics{} : batch.statistics.front();
    out += batch.root_batch ? "<tr class=\"sub\">" : "<tr>";
    out += BatchCell(index, batch, has_section) + "<td>" + TimeText(batch.timestamp) + "</td>";
    AppendValueCell(out, s.count);
    AppendValueCell(out, s.minimum);
    AppendValueCell(out, s.maximum);
    AppendValueCell(out, s.mean);
    AppendValueCell(out, s.deviation);
    out += "<td>" + UnitOf(batch) + "</td>";
    // Both flags describe the whole download, not this batch: a batch without limits or verdicts
    // still gets its cell, or the cells after it would move out of their columns.
    if (any_pa2) {
        // An empty cell means the batch has no limits; "0" means it has them and no reading is
        // outside.
        AppendNumberCell(out, batch.pa2 ? std::to_string(f.outside.total()) : std::string());
    }
    if (any_verdict) AppendVerdictCell(out, batch.verdicts);
    out += "</tr>\n";
}

}  // namespace

// Goes through the batches once and fills both strings side by side, each against its own budget.
// The flags for the optional columns are found beforehand, because the table header is written
// before any row.
PartsShown AppendThicknessParts(const Download& download, std::string& overview,
                                std::string& sections, const PartBudget& budget) {
    bool any_pa2 = false;
    for (const Batch& b : download.batches) any_pa2 = any_pa2 || b.pa2.has_value();
    const bool any_verdict = HasVerdicts(download);
    // One entry per header cell, in the same order: eight fixed ones, then the optional two under
    // the same conditions as their headers below.
    std::vector<std::string_view> columns{"c-name", "c-time", "", "", "", "", "", "c-unit"};
    if (any_pa2) columns.push_back("");
    if (any_verdict) columns.push_back("c-verdict");
    overview += "<table class=\"overview\">" + OverviewColumns(columns) +
                "<thead><tr><th>Batch</th><th>Time</th>"
                "<th class=\"num\">Read&shy;ings</th><th class=\"num\">Mini&shy;mum</th>"
                "<th class=\"num\">Maxi&shy;mum</th><th class=\"num\">Mean</th>"
                "<th class=\"num\">Std. devi&shy;ation</th><th>Unit</th>";
    if (any_pa2) overview += "<th class=\"num\">Out&shy;side PA2</th>";
    if (any_verdict) overview += "<th>Verdict</th>";
    overview += "</tr></thead>\n<tbody>\n";
    PartsShown shown;
    bool root_open = false, sections_full = false, rows_full = false;
    // Goes on while either part has room, so the overview can list batches that no longer get a
    // section.
    for (size_t i = 0; i < download.batches.size() && !(sections_full && rows_full); ++i) {
        const Batch& batch = download.batches[i];
        const ThicknessFigures f = FiguresOf(batch);
        // Once set, the flag stays set: a later, smaller batch that would still fit is not let in,
        // so the sections shown are those of the first batches without a gap.
        sections_full = sections_full || shown.sections >= budget.sections;
        // A root batch's section stays open for its sub-batches: left out, it stays as it was.
        const bool was_open = root_open;
        const bool has_section =
            !sections_full && AppendWithin(sections, budget.section_bytes, [&](std::string& out) {
                // A new root batch ends the previous one's section first. For A, sub-batch A1 and
                // B, A opens, A1 nests inside it, and B closes A before opening its own. A
                // sub-batch leaves the flag alone, since it closes itself.
                if (!batch.root_batch && root_open) {
                    out += "</section>\n";
                    root_open = false;
                }
                AppendBatchSection(out, i, batch, f);
                if (!batch.root_batch) root_open = true;
            });
        if (has_section) {
            ++shown.sections;
        } else {
            // The callback may already have changed the flag for text that was then dropped. If B
            // does not fit, the closing tag it wrote for A is gone too, so A counts as open again
            // and is closed after the loop.
            root_open = was_open;
            sections_full = true;
        }
        // Comes after the attempt at the section, because the row has to know whether there is one
        // to link to.
        rows_full = rows_full || shown.rows >= budget.rows ||
                    !AppendWithin(overview, budget.overview_bytes, [&](std::string& out) {
            AppendOverviewRow(out, i, batch, f, any_pa2, any_verdict, has_section);
        });
        if (!rows_full) ++shown.rows;
    }
    // Closes the last root batch's section, also when the loop stopped early. This and the end of
    // the table are written outside AppendWithin, so the budgets do not cover them.
    if (root_open) sections += "</section>\n";
    overview += "</tbody></table>\n";
    if (download.batches.empty()) overview += "<p class=\"none\">The download holds no batches.</p>\n";
    return shown;
}

}  // namespace ombrix::inspection::report
