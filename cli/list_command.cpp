/*
 * Lists the attached gauges as a table or as JSON on `out`, and those that cannot be opened on
 * `err` as well. ListCommand gets the list once and hands the same one to both outputs and to the
 * exit status, so the three agree.
 */
#include "cli/list_command.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "cli/exit_status.h"
#include "cli/results.h"
#include "inspection/gauges/gauge_kinds.h"
#include "inspection/gauges/gauge_table.h"

namespace ombrix::cli {

using inspection::AttachedGauge;
using inspection::FindGaugeKind;
using inspection::GaugeKind;
using inspection::GaugeKindName;

void PrintGaugeJson(const std::vector<AttachedGauge>& gauges, std::ostream& out) {
    using Json = nlohmann::ordered_json;
    // Made an array at once so that no gauges gives [] and not null.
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
    // Bytes that are not UTF-8 are replaced; by default dump() would throw on them.
    out << Json{{"gauges", list}}.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

void PrintOpenProblems(const std::vector<AttachedGauge>& gauges, std::ostream& err) {
    for (const std::string& problem : inspection::OpenProblems(gauges)) {
        err << "ombrix: " << problem << "\n";
    }
}

int ListCommand(bool json, std::ostream& out, std::ostream& err) {
    const inspection::Result<std::vector<AttachedGauge>> listed = inspection::ListAttachedGauges();
    if (!listed) return Fail(err, listed.error());
    if (json) {
        PrintGaugeJson(*listed, out);
    } else {
        out << inspection::GaugeTable(*listed);
    }
    // Flushed before the problems are told, so that the listing comes first where both streams
    // reach the same terminal.
    out.flush();
    PrintOpenProblems(*listed, err);
    err.flush();
    // One gauge that cannot be opened is enough for kExitUnreachable, though the full list has
    // been printed. An empty list counts as success.
    const bool all_open = std::all_of(listed->begin(), listed->end(),
                                      [](const AttachedGauge& g) { return g.problem.empty(); });
    return all_open ? kExitSuccess : kExitUnreachable;
}

}  // namespace ombrix::cli
