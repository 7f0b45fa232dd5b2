// Every attached gauge of our vendor, whatever its product ID: what the exported listing (testers
// only) does not show. Uses the library's own discovery, so the gauges and their order are the
// ones fnTarnelOpenDevice finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::cli {

struct AttachedGauge {
    int32_t vendor_id = 0;
    int32_t product_id = 0;
    int32_t serial_number = 0;  // as fnTarnelOpenDevice is given it; 0 for a text without a number
    std::string serial_text;    // the HID serial-number string, UTF-8
    std::string location;       // hidraw node, Windows device path or simulator gauge; may be empty
};

std::vector<AttachedGauge> ListAttachedGauges();

}  // namespace ombrix::cli
