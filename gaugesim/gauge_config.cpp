/*
 * Keeps the table of fault kinds and writes a gauge's configuration as one line of text. The line
 * runs from the IDs and serial text through memory, handshake and faults to the plug schedule, the
 * last two only when there are any. Fault names come from the table.
 */
#include "gaugesim/gauge_config.h"

#include <algorithm>
#include <cstdio>

namespace ombrix::gaugesim {

// The last field says whether the fault carries a packet number, which describe() then prints.
const std::array<FaultKindInfo, 8> kFaultKinds = {{
    {FaultKind::drop, "drop", true},
    {FaultKind::repeat, "repeat", true},
    {FaultKind::swap, "swap", true},
    {FaultKind::stall, "stall", true},
    {FaultKind::disconnect, "disconnect", true},
    {FaultKind::never_answer, "never-answer", false},
    {FaultKind::never_accept, "never-accept", false},
    {FaultKind::malformed, "malformed", false},
}};

const FaultKindInfo& fault_kind_info(FaultKind kind) {
    // The search result is used without a test for the end, so every FaultKind needs an entry in
    // the table.
    return *std::find_if(kFaultKinds.begin(), kFaultKinds.end(),
                         [kind](const FaultKindInfo& f) { return f.kind == kind; });
}

bool GaugeConfig::has_fault(FaultKind kind) const {
    return std::any_of(faults.begin(), faults.end(),
                       [kind](const Fault& f) { return f.kind == kind; });
}

std::uint16_t default_vendor_id() { return GAUGESIM_DEFAULT_VENDOR_ID; }

std::string describe(const GaugeConfig& config) {
    // Only the fixed-width part goes through this buffer; the serial text is appended as a string,
    // so its length is not bound by it. Product 17 reads "pid 0x0011".
    char head[96];
    std::snprintf(head, sizeof head, "vid 0x%04x pid 0x%04x sn \"", config.vendor_id,
                  config.product_id);
    std::string out = head + config.serial_text + "\": ";
    switch (config.memory.kind) {
        case GaugeMemory::Kind::none:
            out += "no memory";
            break;
        case GaugeMemory::Kind::document:
            out += "download document of " + std::to_string(config.memory.document.size()) +
                   " bytes";
            break;
        case GaugeMemory::Kind::adhesion:
            // Kind::adhesion requires the adhesion memory to be set, as it is dereferenced here.
            out += std::string(config.memory.adhesion->model().label) + " tester, " +
                   std::to_string(config.memory.adhesion->record_count()) +
                   (config.memory.adhesion->record_count() == 1 ? " record" : " records");
            break;
    }
    // Indexed by the numeric value of the handshake setting, so the order must match that enum.
    static constexpr const char* kAnswers[] = {"yes", "no", "silent"};
    out += "; handshake ";
    out += kAnswers[static_cast<int>(config.handshake)];
    if (!config.faults.empty()) {
        out += "; faults";
        for (const Fault& f : config.faults) {
            const FaultKindInfo& info = fault_kind_info(f.kind);
            out += ' ';
            out += info.name;
            if (info.counted) out += ':' + std::to_string(f.packet);
        }
    }
    for (const PlugStep& step : config.plug_schedule) {
        char when[48];
        // The time is held in milliseconds and shown in seconds to three significant digits: 1500
        // gives "1.5 s" and 12345 gives "12.3 s".
        std::snprintf(when, sizeof when, "; %s at %.3g s", step.attach ? "attached" : "detached",
                      static_cast<double>(step.at.count()) / 1000);
        out += when;
    }
    return out;
}

}  // namespace ombrix::gaugesim
