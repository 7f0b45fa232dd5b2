/*
 * Writes a download as one HTML page, under a policy that lets it load no other file. ReportHtml
 * first lets the family's part fill two strings, the overview and the sections, then puts the page
 * together in order: head, header table, overview, sections. The small functions above it turn
 * fields of the download into words, switching on its family. They escape free text such as the
 * kind, the serial number and the probes themselves and hand on finished HTML.
 */
#include "cli/report/report_page.h"

#include <algorithm>

#include "cli/export/number_text.h"
#include "cli/report/html_text.h"
#include "cli/report/report_parts.h"
#include "cli/report/report_style.h"
#include "cli/report/sections.h"

namespace ombrix::cli::report {

namespace {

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

// Only the adhesion wording uses the download's own kind; the two other families have fixed words.
std::string KindText(const Download& download) {
    const std::string kind = Escaped(download.kind);
    switch (download.family) {
        case GaugeFamily::Thickness: return "coating thickness gauge";
        case GaugeFamily::Climate: return "climate gauge";
        case GaugeFamily::Adhesion: return kind + " adhesion tester";
    }
    return kind;
}

// The unit system picks the thickness and temperature units. An adhesion download names its
// pressure and rate units itself, so there only the word before the colon follows the system.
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

// The probes of the batches, each once, in the order they first appear.
std::string ProbesText(const Download& download) {
    std::vector<std::string> probes;
    for (const Batch& b : download.batches) {
        if (!b.probe_type || TrimmedText(*b.probe_type).empty()) continue;
        // Probes are compared as finished text, serial number included: batches with A/1, A/1 and
        // A/2 give "A (serial number 1), A (serial number 2)". A batch without a probe type adds
        // nothing.
        std::string probe = Escaped(TrimmedText(*b.probe_type));
        if (b.probe_serial && !TrimmedText(*b.probe_serial).empty()) {
            probe += " (serial number " + Escaped(TrimmedText(*b.probe_serial)) + ")";
        }
        if (std::find(probes.begin(), probes.end(), probe) == probes.end()) probes.push_back(probe);
    }
    std::string text;
    for (const std::string& p : probes) text += (text.empty() ? "" : ", ") + p;
    return text;
}

void AppendHeader(std::string& out, const Download& download, const ReportContext& context) {
    out += "<header class=\"report\">\n<h1>" + FamilyTitle(download) + "</h1>\n<table class=\"facts\">\n";
    AppendFactRow(out, "Gauge", KindText(download));
    // Model, firmware and probes get a row only when there is text to show; the other facts have
    // theirs in any report.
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
    AppendFactRow(out, "Units", UnitsText(download));
    AppendFactRow(out, "Made from", Escaped(download.source));
    out += "</table>\n<p class=\"made-by\">Made by " + Escaped(context.tool) + "</p>\n</header>\n";
}

}  // namespace

std::string TimeText(const std::optional<std::string>& timestamp) {
    if (!timestamp || timestamp->empty()) return "\u2014";
    std::string text = *timestamp;
    // Character 10 follows the ten of the date, so 2024-03-05T14:07:09 becomes 2024-03-05
    // 14:07:09; a fraction or zone after it stays as it is.
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
    return Escaped(text);
}

std::string ReportHtml(const Download& download, const ReportContext& context) {
    std::string overview, sections;
    // A family that no case names leaves both strings empty; the page is still complete, with
    // nothing under its heading.
    switch (download.family) {
        case GaugeFamily::Thickness:
            AppendThicknessParts(download, overview, sections);
            break;
        case GaugeFamily::Climate:
            AppendClimateParts(download, overview, sections);
            break;
        case GaugeFamily::Adhesion:
            AppendAdhesionParts(download, overview, sections);
            break;
    }
    std::string page;
    page.reserve(overview.size() + sections.size() + kReportStyle.size() + 4096);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    // The policy has single quotes only, so it fits the double-quoted attribute as it is. It
    // stands before the style because a policy in a meta element binds only what follows it.
    page += kPolicy;
    page += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    // Escaped here too: a serial number with a closing title tag in it would otherwise cut the
    // title short.
    page += FamilyTitle(download) + " \u2014 " + Escaped(download.kind) + " " +
            Escaped(TrimmedText(download.serial));
    page += "</title>\n<style>";
    page += kReportStyle;
    page += "</style>\n</head>\n<body>\n";
    page += kChartPatterns;
    page += "\n";
    AppendHeader(page, download, context);
    page += "<section class=\"overview\">\n<h2>";
    page += download.family == GaugeFamily::Adhesion ? "Summary" : "Batches";
    page += "</h2>\n";
    page += overview;
    page += "</section>\n";
    page += sections;
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace ombrix::cli::report
