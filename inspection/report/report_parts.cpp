/*
 * Builds the small HTML fragments of the report, by returning strings or by appending to one the
 * caller owns. Unit names, quantity names, batch names and value texts are escaped here, while
 * number cells, fact rows and captions are written exactly as passed. Cells share one opening
 * helper and one missing mark, and a batch link takes its target from BatchAnchor, so a section
 * must use that same id for the link to work. No state is kept between calls.
 */
#include "inspection/report/report_parts.h"

#include <array>
#include <utility>

#include "base/number_text.h"
#include "inspection/report/html_text.h"

namespace ombrix::inspection::report {

namespace {

constexpr std::string_view kMissing = "<span class=\"none\">\u2014</span>";

// These texts reach the page without escaping, so an entry must be HTML-safe itself. The match is
// exact: "um" becomes the micro sign form, while "UM" falls through to the escaped original.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kUnitTexts{{
    {"um", "\u00b5m"},
    {"C", "\u00b0C"},
    {"F", "\u00b0F"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kQuantityTitles{{
    {"thickness", "Thickness"},
    {"air_temperature", "Air temperature"},
    {"surface_temperature", "Surface temperature"},
    {"relative_humidity", "Relative humidity"},
    {"dew_point", "Dew point"},
    {"surface_minus_dew_point", "Surface minus dew point"},
}};

void AppendCellStart(std::string& out, std::string_view stat) {
    out += "<td class=\"num\"";
    if (!stat.empty()) {
        out += " data-stat=\"";
        out += stat;
        out += '"';
    }
    out += '>';
}

}  // namespace

std::string UnitText(std::string_view unit) {
    for (const auto& [token, text] : kUnitTexts) {
        if (unit == token) return std::string(text);
    }
    return Escaped(unit);
}

std::string QuantityTitle(std::string_view name) {
    for (const auto& [token, title] : kQuantityTitles) {
        if (name == token) return std::string(title);
    }
    return Escaped(name);
}

std::string BatchTitle(const Batch& batch) {
    const std::string name = TrimmedText(batch.name);
    return name.empty() ? std::string("(batch without a name)") : Escaped(batch.name);
}

std::string BatchAnchor(size_t index) { return "batch-" + std::to_string(index + 1); }

// Without a section the name stays plain text, as a link would lead nowhere. Index 2 links to
// "#batch-3".
std::string BatchCell(size_t index, const Batch& batch, bool has_section) {
    if (!has_section) return "<td>" + BatchTitle(batch) + "</td>";
    return "<td><a href=\"#" + BatchAnchor(index) + "\">" + BatchTitle(batch) + "</a></td>";
}

// The limit counts all of `out`, not just the new piece: with 90 bytes held and a limit of 100, a
// piece of 10 stays and one of 11 is undone. Undoing only cuts the length back, so `append` must
// not change earlier bytes.
bool AppendWithin(std::string& out, size_t limit, const std::function<void(std::string&)>& append) {
    const size_t before = out.size();
    append(out);
    if (out.size() <= limit) return true;
    out.resize(before);
    return false;
}

void AppendFactRow(std::string& out, std::string_view name, std::string_view value) {
    out += "<tr><th scope=\"row\">";
    out += name;
    out += "</th><td>";
    out += value;
    out += "</td></tr>\n";
}

void AppendValueCell(std::string& out, const ValueText& text, std::string_view stat) {
    AppendCellStart(out, stat);
    const std::string trimmed = text ? TrimmedText(*text) : std::string();
    if (trimmed.empty()) {
        out += kMissing;
    } else {
        AppendEscaped(out, trimmed);
    }
    out += "</td>";
}

// Unlike AppendValueCell, this neither trims nor escapes, so `text` must be HTML-safe.
void AppendNumberCell(std::string& out, std::string_view text, std::string_view stat) {
    AppendCellStart(out, stat);
    if (text.empty()) {
        out += kMissing;
    } else {
        out += text;
    }
    out += "</td>";
}

// Zero takes the "s" too: "0 readings".
std::string_view Plural(size_t count) { return count == 1 ? "" : "s"; }

void AppendUndrawableNote(std::string& out, size_t count, std::string_view what) {
    if (count == 0) return;
    out += "<p class=\"none undrawable\">" + std::to_string(count) + " " + std::string(what) +
           std::string(Plural(count)) +
           " with a value too large to draw (beyond 10<sup>15</sup>) left out of the charts.</p>\n";
}

// Columns are matched by position, so `classes` needs one entry per table column, in order.
std::string OverviewColumns(const std::vector<std::string_view>& classes) {
    std::string out = "<colgroup>";
    for (const std::string_view c : classes) {
        out += c.empty() ? "<col>" : "<col class=\"" + std::string(c) + "\">";
    }
    return out + "</colgroup>";
}

void OpenFigure(std::string& out, std::string_view caption) {
    out += "<figure><figcaption>";
    out += caption;
    out += "</figcaption>\n";
}

void CloseFigure(std::string& out) { out += "\n</figure>\n"; }

}  // namespace ombrix::inspection::report
