/*
 * Picks the one gauge to download from, or says why there is none. The list is first narrowed to
 * candidates by serial number, by path or by downloadable kind; only a single candidate goes on to
 * the checks of its kind and of whether it opens. Each refusal carries an exit status and a
 * message, with a table of gauges where that helps the user choose.
 */
#include "cli/gauge_choice.h"

#include <sstream>

#include "cli/exit_status.h"
#include "cli/gauge_kinds.h"
#include "cli/list_command.h"

namespace ombrix::cli {

namespace {

std::string Table(const std::vector<AttachedGauge>& gauges) {
    std::ostringstream table;
    PrintGaugeTable(gauges, table);
    return table.str();
}

// Leaves `gauge` empty, which is how the caller tells a refusal from a choice.
GaugeChoice Refused(int status, std::string message) {
    GaugeChoice choice;
    choice.status = status;
    choice.message = std::move(message);
    return choice;
}

}  // namespace

GaugeChoice ChooseGauge(const std::vector<AttachedGauge>& gauges,
                        const std::optional<std::string>& serial,
                        const std::optional<std::string>& path) {
    std::vector<AttachedGauge> candidates;
    // The serial number wins when both are given, and the path is then not looked at. With
    // neither, gauges of unknown kinds are passed over, so one of them beside a single thickness
    // gauge does not make the choice ambiguous.
    for (const AttachedGauge& g : gauges) {
        const bool named = serial ? SerialMatches(g, *serial)
                           : path ? g.location == *path
                                  : FindGaugeKind(g.product_id).has_value();
        if (named) candidates.push_back(g);
    }
    if (candidates.empty()) {
        if (gauges.empty()) return Refused(kExitNoSuchGauge, "no gauge is attached");
        const std::string what = serial ? "no gauge with serial number " + *serial
                                 : path ? "no gauge at " + *path
                                        : std::string("no gauge that ombrix can download");
        return Refused(kExitNoSuchGauge, what + " is attached; these are:\n" + Table(gauges));
    }
    // Gauges that share a serial number cannot be told apart by it, hence the advice to use the
    // path.
    if (candidates.size() > 1) {
        const std::string what =
            serial ? "several gauges have serial number " + *serial + "; choose one with --path"
                   : std::string("several gauges are attached; choose one with --serial");
        return Refused(kExitUsage, what + ":\n" + Table(candidates));
    }
    const AttachedGauge& gauge = candidates.front();
    // Can only fail for a gauge named by serial number or path, as the default choice has already
    // left out unknown kinds.
    if (!FindGaugeKind(gauge.product_id)) {
        return Refused(kExitNoSuchGauge, "gauge " + SerialWords(gauge) + " is an " +
                                             GaugeKindName(gauge.product_id) +
                                             ", which ombrix cannot download");
    }
    // Looked at only after the choice, so a gauge that cannot be opened still counts as a
    // candidate and is not silently replaced by another.
    if (!gauge.problem.empty()) {
        return Refused(kExitUnreachable, GaugeKindName(gauge.product_id) + " " +
                                             SerialWords(gauge) + " at " + gauge.location +
                                             " cannot be opened: " + gauge.problem);
    }
    GaugeChoice choice;
    choice.gauge = gauge;
    return choice;
}

}  // namespace ombrix::cli
