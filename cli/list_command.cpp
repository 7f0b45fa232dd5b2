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
        rows.push_back({GaugeKindName(g.product_id), std::to_string(g.serial_number),
                        g.location.empty() ? std::string("-") : g.location});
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
                            {"downloadable", kind.has_value()}});
    }
    out << Json{{"gauges", list}}.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

int ListCommand(bool json, std::ostream& out) {
    const std::vector<AttachedGauge> gauges = ListAttachedGauges();
    if (json) {
        PrintGaugeJson(gauges, out);
    } else {
        PrintGaugeTable(gauges, out);
    }
    out.flush();
    return kExitSuccess;
}

}  // namespace ombrix::cli
