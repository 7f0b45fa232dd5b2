// The command line of fetch_pull_data: "-list", "-get <sn>" and "-unit 0|1", in any order, all
// read before any gauge is touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::fetch {

struct FetchOptions {
    bool list = false;           // "-list"
    bool get = false;            // "-get"
    int32_t serial_number = 0;   // the value after "-get"
    int32_t unit_choice = 0;     // the value after "-unit": 0 or 1
};

enum class CommandLineOutcome {
    Run,      // go on with the options
    Usage,    // no arguments, or "--help" or "--version" alone: `message`, status 0
    Nothing,  // an empty argument vector: status 0, nothing printed
    Error,    // `message` tells what was wrong: status -1
};

struct ParsedCommandLine {
    CommandLineOutcome outcome = CommandLineOutcome::Run;
    FetchOptions options;
    std::string message;  // the usage text or the error line, as it is printed
};

// `argv` as the program got it, element 0 its name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& argv);

}  // namespace ombrix::fetch
