// The gaugesim command line.
#pragma once

#include <string>
#include <vector>

#include "gaugesim/gauge_config.h"

namespace ombrix::gaugesim {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool verbose = false;
    std::string socket_path;  // empty: a private directory
    std::vector<GaugeConfig> gauges;
};

// The text of --help.
std::string usage_text();

// Reads the arguments after the program name. False, with `error` saying what is wrong (the
// option and why), for an unknown option, a missing value or a gauge that cannot be set up.
bool parse_command_line(const std::vector<std::string>& args, CommandLine& out,
                        std::string& error);

}  // namespace ombrix::gaugesim
