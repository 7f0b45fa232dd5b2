// The thickness gauge the download benchmarks talk to: serial number 1001, no progress packets,
// its memory holding `document`. Nothing when the document cannot be stored in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gaugesim/gauge_config.h"
#include "gaugesim/gauge_memory.h"

namespace ombrix_bench {

inline std::optional<ombrix::gaugesim::GaugeConfig> BenchGaugeConfig(const std::string& document) {
    ombrix::gaugesim::GaugeConfig config;
    config.vendor_id = static_cast<uint16_t>(GAUGE_VENDOR_ID);
    config.product_id = 17;
    config.serial_text = "1001";
    config.progress_interval = 0;
    std::string error;
    if (!ombrix::gaugesim::make_document_memory(document, config.memory, error)) return std::nullopt;
    return config;
}

}  // namespace ombrix_bench
