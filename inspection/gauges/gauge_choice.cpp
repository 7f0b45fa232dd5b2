/*
 * Narrows the attached gauges to those the selector names, or to the downloadable kinds when it
 * names none, and accepts the outcome if exactly one is left. The checks run in order: no match,
 * several matches, a kind that cannot be downloaded, a gauge that cannot be opened. The first that
 * applies decides the error, and the hint and table are filled in just for several matches.
 */
#include "inspection/gauges/gauge_choice.h"

#include "inspection/gauges/gauge_kinds.h"
#include "inspection/gauges/gauge_table.h"

namespace ombrix::inspection {

namespace {

GaugeChoice Refused(ErrorKind kind, std::string message, ChoiceHint hint = ChoiceHint::None,
                    std::string candidates = {}) {
    GaugeChoice choice;
    choice.gauge = Error(kind, std::move(message));
    choice.hint = hint;
    choice.candidates = std::move(candidates);
    return choice;
}

}  // namespace

GaugeChoice ChooseGauge(const std::vector<AttachedGauge>& gauges, const GaugeSelector& selector) {
    const std::optional<std::string>& serial = selector.serial;
    const std::optional<std::string>& path = selector.path;
    std::vector<AttachedGauge> candidates;
    for (const AttachedGauge& g : gauges) {
        // A serial outranks a path: with both given, the path is not looked at.
        const bool named = serial ? SerialMatches(g, *serial)
                           : path ? g.location == *path
                                  : FindGaugeKind(g.product_id).has_value();
        if (named) candidates.push_back(g);
    }
    if (candidates.empty()) {
        // An empty list gets plain words, since a table of what is attached would have no gauges
        // to show.
        if (gauges.empty()) return Refused(ErrorKind::NoSuchGauge, "no gauge is attached");
        const std::string what = serial ? "no gauge with serial number " + *serial
                                 : path ? "no gauge at " + *path
                                        : std::string("no gauge that ombrix can download");
        return Refused(ErrorKind::NoSuchGauge, what + " is attached; these are:\n" + GaugeTable(gauges));
    }
    if (candidates.size() > 1) {
        // A shared serial cannot tell these gauges apart, so a path is asked for; two gauges with
        // no selector get NameASerial instead.
        if (serial) {
            return Refused(ErrorKind::Usage, "several gauges have serial number " + *serial,
                           ChoiceHint::NameAPath, GaugeTable(candidates));
        }
        return Refused(ErrorKind::Usage, "several gauges are attached", ChoiceHint::NameASerial,
                       GaugeTable(candidates));
    }
    const AttachedGauge& gauge = candidates.front();
    // Only a gauge named by serial or path can fail this, as the unnamed case has already filtered
    // by kind.
    if (!FindGaugeKind(gauge.product_id)) {
        return Refused(ErrorKind::NoSuchGauge, "gauge " + SerialWords(gauge) + " is an " +
                                                   GaugeKindName(gauge.product_id) +
                                                   ", which ombrix cannot download");
    }
    // The problem is tested after the kind, so a gauge of a kind that cannot be downloaded is
    // refused for that, not for a failed open.
    if (!gauge.problem.empty()) {
        return Refused(ErrorKind::CannotOpen, GaugeKindName(gauge.product_id) + " " +
                                                  SerialWords(gauge) + " at " + gauge.location +
                                                  " cannot be opened: " + gauge.problem);
    }
    GaugeChoice choice;
    choice.gauge = gauge;
    return choice;
}

}  // namespace ombrix::inspection
