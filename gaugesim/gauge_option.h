// The --gauge option: one simulated gauge as comma-separated key=value pairs.
#pragma once

#include <string>
#include <string_view>

#include "gaugesim/gauge_config.h"

namespace ombrix::gaugesim {

// The keys, for --help.
extern const char* const kGaugeOptionHelp;

// Fills `out` from `spec`, loading the memory file it names. False, with `error` saying what is
// wrong, for an unknown key, a repeated one (other than fault), a value out of range, a memory that
// does not fit the product, or a missing product ID or serial-number text that the memory file
// cannot supply.
bool parse_gauge_option(std::string_view spec, GaugeConfig& out, std::string& error);

}  // namespace ombrix::gaugesim
