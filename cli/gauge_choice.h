// Which attached gauge a download is for: the one with --serial N, or the only one there is.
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

// Only the kinds ombrix can download count, unless --serial names another one.
GaugeChoice ChooseGauge(const std::vector<AttachedGauge>& gauges, std::optional<int32_t> serial);

}  // namespace ombrix::cli
