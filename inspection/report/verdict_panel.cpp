/*
 * Builds the HTML of the verdicts by appending to the caller's string, and gathers the failed
 * positions the charts mark. The panel and the overview cell both open their elements through
 * AppendVerdictStart, which takes the class and the word from the verdict's optional result; each
 * caller then adds the rule and closes what was opened. An empty optional stands for a verdict
 * that was not judged, so the helpers test for a value before reading it.
 */
#include "inspection/report/verdict_panel.h"

#include <algorithm>

#include "inspection/export/verdict_columns.h"
#include "inspection/report/html_text.h"
#include "inspection/report/report_parts.h"

namespace ombrix::inspection::report {

namespace {

// The standard each rule follows, as the panel names it.
std::string_view RuleTitle(std::string_view rule) {
    if (rule == "iso19840") return "ISO 19840";
    if (rule == "pspc") return "IMO PSPC 90/10";
    if (rule == "pa2") return "SSPC-PA 2";
    if (rule == "dewpoint") return "Dew point (ISO 8502-4)";
    if (rule == "pull-off") return "Pull-off minimum (ISO 4624 / ASTM D4541)";
    // A rule without a title here is shown by its own key. The view returned then points into the
    // caller's string and lasts only as long as that does.
    return rule;
}

// "pass", "fail", "not-judged": the class of a verdict.
std::string_view VerdictClass(const Verdict& v) {
    if (!v.passed) return "not-judged";
    return *v.passed ? "pass" : "fail";
}

std::string_view VerdictCaps(const Verdict& v) {
    if (!v.passed) return "NOT JUDGED";
    return *v.passed ? "PASS" : "FAIL";
}

// A shape that says the verdict without colour: a circle with a tick, an octagon with a cross,
// a dashed circle with a question mark's bar.
std::string_view VerdictShape(const Verdict& v) {
    if (!v.passed) {
        return "<svg class=\"shape\" viewBox=\"0 0 20 20\" aria-hidden=\"true\"><circle cx=\"10\" "
               "cy=\"10\" r=\"8\" stroke-dasharray=\"3 2\"/><path d=\"M6 10H14\"/></svg>";
    }
    if (*v.passed) {
        return "<svg class=\"shape\" viewBox=\"0 0 20 20\" aria-hidden=\"true\"><circle cx=\"10\" "
               "cy=\"10\" r=\"8\"/><path d=\"M5.5 10.5L8.5 13.5L14.5 6.5\"/></svg>";
    }
    return "<svg class=\"shape\" viewBox=\"0 0 20 20\" aria-hidden=\"true\"><path d=\"M6.7 2H13.3"
           "L18 6.7V13.3L13.3 18H6.7L2 13.3V6.7Z\"/><path d=\"M6.5 6.5L13.5 13.5M13.5 6.5L6.5 13.5\"/>"
           "</svg>";
}

// The unit is held back wherever it stands in the list, because it belongs to the values together
// and goes last: "unit" = "um" with "nominal" = "80" gives "nominal 80" followed by the unit's
// text in parentheses. A unit with no other parameter gives an empty text.
std::string ParametersText(const Verdict& v) {
    std::string unit;
    std::string text;
    for (const auto& [name, value] : v.parameters) {
        if (name == "unit") {
            unit = value;
            continue;
        }
        text += (text.empty() ? "" : ", ") + Escaped(name) + " " + Escaped(value);
    }
    if (!unit.empty() && !text.empty()) text += " (" + UnitText(unit) + ")";
    return text;
}

// <tag class="[classes ]v-fail" data-rule="pspc"><strong ...>FAIL</strong>: the start of a
// verdict's element, its class and rule for the style sheet and for readers of the page's data.
void AppendVerdictStart(std::string& out, std::string_view tag, std::string_view classes,
                        const Verdict& v, std::string_view word_start) {
    // The caller must pass a `word_start` that ends inside an open strong element, which is closed
    // after the word, and must itself close the outer `tag`, left open here.
    out += "<";
    out += tag;
    out += " class=\"";
    out += classes;
    out += "v-";
    out += VerdictClass(v);
    out += "\" data-rule=\"";
    AppendEscaped(out, v.rule);
    out += "\">";
    out += word_start;
    out += VerdictCaps(v);
    out += "</strong> ";
}

}  // namespace

void AppendVerdictPanel(std::string& out, const std::vector<Verdict>& verdicts) {
    if (verdicts.empty()) return;
    out += "<div class=\"verdicts\">\n";
    for (const Verdict& v : verdicts) {
        // The head paragraph opens inside `word_start`, so that the shape stands before the word;
        // it is closed once the title and parameters are in.
        AppendVerdictStart(out, "div", "verdict ", v,
                           "<p class=\"verdict-head\">" + std::string(VerdictShape(v)) +
                               "<strong class=\"word\">");
        out += RuleTitle(v.rule);
        if (const std::string parameters = ParametersText(v); !parameters.empty()) {
            out += " <span class=\"parameters\">" + parameters + "</span>";
        }
        out += "</p>\n<ul>";
        for (const std::string& finding : v.findings) {
            out += "<li>";
            AppendEscaped(out, finding);
            out += "</li>";
        }
        out += "</ul></div>\n";
    }
    out += "</div>\n";
}

void AppendVerdictCell(std::string& out, const std::vector<Verdict>& verdicts) {
    out += "<td class=\"verdict-cell\">";
    if (verdicts.empty()) out += "\u2014";
    // The index serves to put a break between verdicts, with none before the first.
    for (size_t i = 0; i < verdicts.size(); ++i) {
        const Verdict& v = verdicts[i];
        if (i > 0) out += "<br>";
        AppendVerdictStart(out, "span", "", v, "<strong>");
        AppendEscaped(out, v.rule);
        out += "</span>";
    }
    out += "</td>";
}

bool HasVerdicts(const Download& download) { return !VerdictRules(download).empty(); }

void AppendRulesRow(std::string& out, const Download& download) {
    if (download.rules_applied.empty()) return;
    std::string rules;
    for (const std::string& r : download.rules_applied) {
        // Each rule is escaped before joining, so that the breaks between them stay markup.
        rules += (rules.empty() ? "" : "<br>") + Escaped(r);
    }
    AppendFactRow(out, download.rules_applied.size() > 1 ? "Rules" : "Rule", rules);
}

std::vector<size_t> FailedPositions(const std::vector<Verdict>& verdicts) {
    std::vector<size_t> positions;
    for (const Verdict& v : verdicts) {
        // Comparing with an optional false leaves out verdicts that were not judged, which a plain
        // test for "not passed" would take in.
        if (v.passed == std::optional(false)) {
            positions.insert(positions.end(), v.marked.begin(), v.marked.end());
        }
    }
    // Two rules can mark the same reading, and std::unique drops only neighbouring duplicates, so
    // the sort must come first: marks 4, 1 and 1, 7 become 1, 1, 4, 7 and then 1, 4, 7.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

}  // namespace ombrix::inspection::report
