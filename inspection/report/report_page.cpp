#include "inspection/report/report_page.h"

#include <algorithm>
#include <unordered_set>

#include "base/number_text.h"
#include "inspection/report/html_text.h"
#include "inspection/report/page_layout.h"
#include "inspection/report/report_parts.h"
#include "inspection/report/report_style.h"
#include "inspection/report/sections.h"
#include "inspection/report/verdict_panel.h"

namespace ombrix::inspection::report {

namespace {

// A report of many batches stays a page that a browser opens and prints within a minute or two:
// full sections (with their charts) for the first 100 batches, overview rows for the first 1000
// (a browser lays out a long table across printed pages at a cost that grows faster than its
// rows: 2000 rows took longer to print than 200 sections), each part within a few megabytes
// whatever the gauge's texts.
constexpr PartBudget kPageBudget{100, 8'000'000, 1000, 4'000'000};

// Probes named in the page's header, at most.
constexpr size_t kNamedProbes = 20;

// Even if a gauge's text ever slipped through unescaped, the browser would run no script and
// fetch nothing: the page allows its own inline style and nothing else.
constexpr std::string_view kPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'none'";

std::string FamilyTitle(const Download& download) {
    switch (download.family) {
        case GaugeFamily::Thickness: return "Coating thickness report";
        case GaugeFamily::Climate: return "Climate report";
        case GaugeFamily::Adhesion: return "Pull-off adhesion report";
    }
    return "Report";
}

std::string KindText(const Download& download) {
    const std::string kind = Escaped(download.kind);
    switch (download.family) {
        case GaugeFamily::Thickness: return "coating thickness gauge";
        case GaugeFamily::Climate: return "climate gauge";
        case GaugeFamily::Adhesion: return kind + " adhesion tester";
    }
    return kind;
}

std::string UnitsText(const Download& download) {
    const bool metric = download.units == UnitSystem::Metric;
    std::string text = metric ? "metric: " : "imperial: ";
    switch (download.family) {
        case GaugeFamily::Thickness:
            text += metric ? UnitText("um") : "mils";
            break;
        case GaugeFamily::Climate:
            text += (metric ? UnitText("C") : UnitText("F")) + ", relative humidity in %";
            break;
        case GaugeFamily::Adhesion:
            text += "pressure in " + UnitText(download.pressure_unit) + ", rate in " +
                    UnitText(download.rate_unit);
            break;
    }
    return text;
}

// " (converted from microns)": the units the file held, where the report changed them.
std::string ConvertedText(const Download& download) {
    if (!download.converted_from) return {};
    const bool metric = *download.converted_from == UnitSystem::Metric;
    if (download.family == GaugeFamily::Climate) {
        return metric ? " (converted from degrees Celsius)" : " (converted from degrees Fahrenheit)";
    }
    return metric ? " (converted from microns)" : " (converted from mils)";
}

// The probes of the batches, each once, in the order they first appear; past the first few, their
// number only (a download of thousands of batches may name a probe in each).
std::string ProbesText(const Download& download) {
    std::vector<std::string> probes;
    std::unordered_set<std::string> seen;
    for (const Batch& b : download.batches) {
        if (!b.probe_type || TrimmedText(*b.probe_type).empty()) continue;
        std::string probe = Escaped(TrimmedText(*b.probe_type));
        if (b.probe_serial && !TrimmedText(*b.probe_serial).empty()) {
            probe += " (serial number " + Escaped(TrimmedText(*b.probe_serial)) + ")";
        }
        if (seen.insert(probe).second) probes.push_back(std::move(probe));
    }
    std::string text;
    for (size_t i = 0; i < probes.size() && i < kNamedProbes; ++i) {
        text += (text.empty() ? "" : ", ") + probes[i];
    }
    if (probes.size() > kNamedProbes) {
        text += " and " + std::to_string(probes.size() - kNamedProbes) + " more";
    }
    return text;
}

// What the page says of the batches it does not show in full.
void AppendLeftOut(std::string& out, size_t batches, const PartsShown& shown) {
    if (shown.rows < batches) {
        out += "<p class=\"none left-out\">The overview lists the first " +
               std::to_string(shown.rows) + " of the " + std::to_string(batches) +
               " batches, so that the page stays one a browser can show and print. The CSV files "
               "and the JSON document of the download hold every batch.</p>\n";
    }
    if (shown.sections < batches) {
        out += "<p class=\"none left-out\">A full section (facts, statistics, charts) follows for "
               "the first " + std::to_string(shown.sections) + " of the " +
               std::to_string(batches) + " batches, after the overview.</p>\n";
    }
}

// The title of the page and of every printed page's foot, as plain text.
std::string TitleText(const Download& download) {
    return FamilyTitle(download) + " \u2014 " + download.kind + " " + TrimmedText(download.serial);
}

// The download every printed page names at its foot, as plain text.
std::string DownloadText(const Download& download, const ReportContext& context) {
    std::string text = download.source;
    if (!context.download_time.empty()) text += ", downloaded " + context.download_time;
    return text;
}

void AppendHeader(std::string& out, const Download& download, const ReportContext& context) {
    out += "<header class=\"report\">\n<h1>" + FamilyTitle(download) + "</h1>\n";
    AppendJobFacts(out, download.job);
    out += "<table class=\"facts\">\n";
    AppendFactRow(out, "Gauge", KindText(download));
    if (download.model && !TrimmedText(*download.model).empty()) {
        AppendFactRow(out, "Model", Escaped(TrimmedText(*download.model)));
    }
    AppendFactRow(out, "Serial number", Escaped(TrimmedText(download.serial)));
    if (download.firmware && !TrimmedText(*download.firmware).empty()) {
        AppendFactRow(out, "Firmware", Escaped(TrimmedText(*download.firmware)));
    }
    if (const std::string probes = ProbesText(download); !probes.empty()) {
        AppendFactRow(out, download.batches.size() > 1 ? "Probes" : "Probe", probes);
    }
    AppendFactRow(out, "Downloaded", context.download_time.empty()
                                         ? std::string("not recorded in the file")
                                         : Escaped(context.download_time));
    AppendFactRow(out, "Units", UnitsText(download) + ConvertedText(download));
    AppendRulesRow(out, download);
    AppendFactRow(out, "Made from", Escaped(download.source));
    out += "</table>\n<p class=\"made-by\">Made by " + Escaped(context.tool) + "</p>\n</header>\n";
}

}  // namespace

std::string TimeText(const std::optional<std::string>& timestamp) {
    if (!timestamp || timestamp->empty()) return "\u2014";
    std::string text = *timestamp;
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
    return Escaped(text);
}

std::string ReportHtml(const Download& download, const ReportContext& context) {
    // What the page leaves out is said before the overview, where a reader starts.
    std::string left_out, overview, sections;
    switch (download.family) {
        case GaugeFamily::Thickness:
            AppendLeftOut(left_out, download.batches.size(),
                          AppendThicknessParts(download, overview, sections, kPageBudget));
            break;
        case GaugeFamily::Climate:
            AppendLeftOut(left_out, download.batches.size(),
                          AppendClimateParts(download, overview, sections, kPageBudget));
            break;
        case GaugeFamily::Adhesion:
            AppendAdhesionParts(download, overview, sections);
            break;
    }
    std::string page;
    page.reserve(overview.size() + sections.size() + kReportStyle.size() + 4096);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    page += kPolicy;
    page += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page += Escaped(TitleText(download));
    page += "</title>\n<style>";
    page += kReportStyle;
    page += PageRules(context.paper, {TitleText(download), DownloadText(download, context)},
                      download.job);
    page += "</style>\n</head>\n<body>\n";
    page += kChartPatterns;
    page += "\n";
    AppendHeader(page, download, context);
    page += "<section class=\"overview\">\n<h2>";
    page += download.family == GaugeFamily::Adhesion ? "Summary" : "Batches";
    page += "</h2>\n";
    page += left_out;
    page += overview;
    page += "</section>\n";
    page += sections;
    AppendSignOff(page, download.job);
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace ombrix::inspection::report
