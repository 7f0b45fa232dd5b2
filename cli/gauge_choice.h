// Which attached gauge a download is for: the one with --serial S, the one at --path P, or the
// only one there is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/gauge_listing.h"

namespace ombrix::cli {

struct GaugeChoice {
    std::optional<AttachedGauge> gauge;  // none: `status` and `message` say why
    int status = 0;
    std::string message;  // what to tell, the candidates included
};

// Only the kinds ombrix can download count, unless --serial or --path names another one. A gauge
// that cannot be opened is refused with kExitUnreachable and the reason.
GaugeChoice ChooseGauge(const std::vector<AttachedGauge>& gauges,
                        const std::optional<std::string>& serial,
                        const std::optional<std::string>& path = std::nullopt);

}  // namespace ombrix::cli
