/*
 * Renders a gauge list as plain text in two forms: an aligned table, and one sentence for each
 * gauge whose problem text is set. Both write the kind, the serial words and "-" for an empty
 * location in the same way, so a row marked as not openable can be matched to its sentence.
 */
#include "inspection/gauges/gauge_table.h"

#include <algorithm>
#include <array>

#include "inspection/gauges/gauge_kinds.h"

namespace ombrix::inspection {

namespace {

// The sizes are compared before they are subtracted because size_t would wrap round for a text
// wider than the column.
std::string Padded(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

std::string GaugeTable(const std::vector<AttachedGauge>& gauges) {
    if (gauges.empty()) return "no gauge is attached\n";
    std::vector<std::array<std::string, 3>> rows{{"KIND", "SERIAL", "ATTACHED AT"}};
    for (const AttachedGauge& g : gauges) {
        rows.push_back({GaugeKindName(g.product_id), SerialWords(g),
                        (g.location.empty() ? std::string("-") : g.location) +
                            (g.problem.empty() ? "" : "  (cannot be opened)")});
    }
    size_t kind_width = 0, serial_width = 0;
    // The heading row is measured too, so a column is never narrower than its title.
    for (const auto& row : rows) {
        kind_width = std::max(kind_width, row[0].size());
        serial_width = std::max(serial_width, row[1].size());
    }
    std::string table;
    for (const auto& row : rows) {
        table += Padded(row[0], kind_width + 2) + Padded(row[1], serial_width + 2) + row[2] + "\n";
    }
    return table;
}

std::vector<std::string> OpenProblems(const std::vector<AttachedGauge>& gauges) {
    std::vector<std::string> problems;
    for (const AttachedGauge& g : gauges) {
        if (g.problem.empty()) continue;
        problems.push_back(GaugeKindName(g.product_id) + " " + SerialWords(g) + " at " +
                           (g.location.empty() ? std::string("-") : g.location) +
                           " cannot be opened: " + g.problem);
    }
    return problems;
}

}  // namespace ombrix::inspection
