#include "cli/list_command.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "cli/exit_status.h"
#include "cli/gauge_kinds.h"

namespace ombrix::cli {

namespace {

std::string Padded(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

void PrintGaugeTable(const std::vector<AttachedGauge>& gauges, std::ostream& out) {
    if (gauges.empty()) {
        out << "no gauge is attached\n";
        return;
    }
    std::vector<std::array<std::string, 3>> rows{{"KIND", "SERIAL", "ATTACHED AT"}};
    for (const AttachedGauge& g : gauges) {
        rows.push_back({GaugeKindName(g.product_id), SerialWords(g),
                        (g.location.empty() ? std::string("-") : g.location) +
                            (g.problem.empty() ? "" : "  (cannot be opened)")});
    }
    size_t kind_width = 0, serial_width = 0;
    for (const auto& row : rows) {
        kind_width = std::max(kind_width, row[0].size());
        serial_width = std::max(serial_width, row[1].size());
    }
    for (const auto& row : rows) {
        out << Padded(row[0], kind_width + 2) << Padded(row[1], serial_width + 2) << row[2] << "\n";
    }
}

void PrintGaugeJson(const std::vector<AttachedGauge>& gauges, std::ostream& out) {
    using Json = nlohmann::ordered_json;
    Json list = Json::array();
    for (const AttachedGauge& g : gauges) {
        const std::optional<GaugeKind> kind = FindGaugeKind(g.product_id);
        list.push_back(Json{{"kind", GaugeKindName(g.product_id)},
                            {"product_id", g.product_id},
                            {"vendor_id", g.vendor_id},
                            {"serial", g.serial_number},
                            {"serial_text", g.serial_text},
                            {"attached_at", g.location.empty() ? Json(nullptr) : Json(g.location)},
                            {"downloadable", kind.has_value()},
                            {"cannot_open", g.problem.empty() ? Json(nullptr) : Json(g.problem)}});
    }
    out << Json{{"gauges", list}}.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

void PrintOpenProblems(const std::vector<AttachedGauge>& gauges, std::ostream& err) {
    for (const AttachedGauge& g : gauges) {
        if (g.problem.empty()) continue;
        err << "ombrix: " << GaugeKindName(g.product_id) << " " << SerialWords(g) << " at "
            << (g.location.empty() ? std::string("-") : g.location)
            << " cannot be opened: " << g.problem << "\n";
    }
}

int ListCommand(bool json, std::ostream& out, std::ostream& err) {
    const GaugeListing listing = ListAttachedGauges();
    if (!listing.unreachable.empty()) {
        err << "ombrix: " << listing.unreachable << "\n";
        err.flush();
        return kExitUnreachable;
    }
    if (json) {
        PrintGaugeJson(listing.gauges, out);
    } else {
        PrintGaugeTable(listing.gauges, out);
    }
    out.flush();
    PrintOpenProblems(listing.gauges, err);
    err.flush();
    const bool all_open = std::all_of(listing.gauges.begin(), listing.gauges.end(),
                                      [](const AttachedGauge& g) { return g.problem.empty(); });
    return all_open ? kExitSuccess : kExitUnreachable;
}

}  // namespace ombrix::cli
