// Every attached gauge of our vendor, whatever its product ID: what the exported listing (testers
// only) does not show. Gauges are identified from what the system tells without opening them
// (sysfs, the device setup data, the simulator's list), in the library's enumeration order, so
// that one this user cannot open is listed with the reason instead of left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspection/common/error.h"
#include "platform/hid.h"

namespace ombrix::inspection {

struct AttachedGauge {
    int32_t vendor_id = 0;
    int32_t product_id = 0;
    int32_t serial_number = 0;  // as the library reads the text; 0 for a text without a number
    std::string serial_text;    // the HID serial-number string, UTF-8
    std::string location;       // hidraw node, Windows device path or simulator gauge; may be empty
    int interface_index = -1;   // where the discovery found it
    platform::OpenFailure failure = platform::OpenFailure::None;
    std::string problem;        // why it cannot be opened and what to do; empty when it can be
};

// Every gauge attached now; CannotOpen when there is no list at all ("cannot connect to the gauge
// simulator at P: why").
Result<std::vector<AttachedGauge>> ListAttachedGauges();

// The system's reason followed by what to do about it: "permission denied: install the udev
// rule, or add yourself to plugdev, then re-plug the gauge".
std::string OpenProblemText(platform::OpenFailure failure, const std::string& reason);

// The serial number as people are shown it: the number where the gauge's text is one (white
// space aside), the text as the gauge gives it otherwise, "(none)" for an empty text.
std::string SerialWords(const AttachedGauge& gauge);

// Whether `wanted` (a serial number as people give it) names this gauge: its text exactly, or the number
// of a gauge whose text is a number.
bool SerialMatches(const AttachedGauge& gauge, const std::string& wanted);

}  // namespace ombrix::inspection
