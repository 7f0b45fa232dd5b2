#include "inspection/report/page_layout.h"

#include <cstdio>

#include "inspection/export/utf8_text.h"
#include "inspection/report/html_text.h"
#include "platform/system.h"

namespace ombrix::inspection::report {

namespace {

// Code points of a margin box's text: one line of small print across the page, so that it never
// wraps towards the paper's edge.
constexpr size_t kMostHeaderCodePoints = 140;
constexpr size_t kMostFooterCodePoints = 110;

constexpr std::string_view kEllipsis = "\u2026";

// Top and bottom margins leave room for one line of small print each, set against the page's
// content and well inside the paper (a printer's unprintable edge is a few millimetres).
// Each margin box takes its own declarations: a list of boxes cannot share them.
constexpr std::string_view kMarginFont =
    " font-family: \"DejaVu Sans\", \"Liberation Sans\", Arial, Helvetica, sans-serif;"
    " font-size: 7.5pt; color: #333;";
constexpr std::string_view kHeaderPlace = " vertical-align: bottom; padding-bottom: 3mm;";
constexpr std::string_view kFooterPlace = " vertical-align: top; padding-top: 3mm;";

// `text` cut to `most` code points, an ellipsis at its end when it was cut; bytes that are not
// UTF-8 replaced.
std::string Shortened(std::string_view text, size_t most) {
    std::string out;
    size_t points = 0;
    for (size_t i = 0; i < text.size();) {
        if (points == most) {
            // The ellipsis takes the place of the last code point kept.
            size_t cut = out.size();
            while (cut > 0 && (static_cast<unsigned char>(out[cut - 1]) & 0xC0) == 0x80) --cut;
            out.resize(cut > 0 ? cut - 1 : 0);
            out += kEllipsis;
            return out;
        }
        i += AppendUtf8Sequence(out, text.substr(i));
        ++points;
    }
    return out;
}

}  // namespace

std::string_view PaperName(Paper paper) { return paper == Paper::Letter ? "letter" : "a4"; }

Paper DefaultPaper() {
    return platform::locale_paper() == platform::LocalePaper::Letter ? Paper::Letter : Paper::A4;
}

std::string CssString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // A hexadecimal escape ends at the space after it: "\3c " is "<" alone.
        if (c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || byte < 0x20 ||
            byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%x ", byte < 0x20 || byte == 0x7F ? ' ' : byte);
            out += escape;
            ++i;
            continue;
        }
        i += AppendUtf8Sequence(out, text.substr(i));
    }
    out += '"';
    return out;
}

std::string JobLine(const Job& job, size_t most) {
    std::string line;
    for (const JobField& field : job) {
        if (field.value.empty()) continue;
        line += (line.empty() ? "" : " \u00b7 ") + JobKeyTitle(field.key) + ": " + field.value;
    }
    return Shortened(line, most);
}

std::string PageRules(Paper paper, const PageTexts& texts, const Job& job) {
    std::string rules = "\n@page {\n  size: ";
    rules += paper == Paper::Letter ? "letter" : "A4";
    rules += ";\n  margin: 14mm 14mm 16mm 14mm;\n";
    if (const std::string line = JobLine(job, kMostHeaderCodePoints); !line.empty()) {
        rules += "  @top-left { content: " + CssString(line) + ";";
        rules += kHeaderPlace;
        rules += kMarginFont;
        rules += " }\n";
    }
    std::string foot = texts.title;
    if (!texts.download.empty()) foot += " \u00b7 " + texts.download;
    rules += "  @bottom-left { content: " + CssString(Shortened(foot, kMostFooterCodePoints)) + ";";
    rules += kFooterPlace;
    rules += kMarginFont;
    rules += " }\n  @bottom-right { content: \"Page \" counter(page) \" of \" counter(pages);";
    rules += kFooterPlace;
    rules += kMarginFont;
    rules += " text-align: right; white-space: nowrap; }\n}\n";
    // Letter is 18 mm shorter than A4.
    rules += paper == Paper::Letter ? "@media print { svg.chart { height: 41mm; } }\n"
                                    : "@media print { svg.chart { height: 47mm; } }\n";
    return rules;
}

void AppendJobFacts(std::string& out, const Job& job) {
    if (job.empty()) return;
    out += "<table class=\"facts job\">\n";
    for (const JobField& field : job) {
        std::string name = Escaped(JobKeyTitle(field.key));
        out += "<tr data-job=\"";
        AppendEscaped(out, field.key);
        out += "\"><th scope=\"row\">" + name + "</th><td>";
        AppendEscaped(out, field.value);
        out += "</td></tr>\n";
    }
    out += "</table>\n";
}

void AppendSignOff(std::string& out, const Job& job) {
    out += "<section class=\"sign-off\">\n<h2>Sign-off</h2>\n<table class=\"sign-off\">\n";
    const JobField* inspector = FindJobField(job, "inspector");
    const JobField* certificate = FindJobField(job, "certificate");
    out += "<tr><th scope=\"row\">Inspector</th><td>";
    if (inspector) AppendEscaped(out, inspector->value);
    out += "</td></tr>\n";
    if (certificate && !certificate->value.empty()) {
        out += "<tr><th scope=\"row\">Certificate</th><td>";
        AppendEscaped(out, certificate->value);
        out += "</td></tr>\n";
    }
    out += "<tr><th scope=\"row\">Date</th><td></td></tr>\n"
           "<tr class=\"signature\"><th scope=\"row\">Signature</th><td></td></tr>\n"
           "</table>\n</section>\n";
}

}  // namespace ombrix::inspection::report
