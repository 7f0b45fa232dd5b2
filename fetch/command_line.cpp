/*
 * Turns the argument vector into either options to run with or a text to print, without printing
 * or touching a gauge itself. Whole-vector cases (empty, program name alone, a lone help or
 * version option) are settled first; otherwise one pass from left to right fills the options. The
 * first bad argument ends that pass, and its error replaces everything gathered so far.
 */
#include "fetch/command_line.h"

#include <cstdio>

#include "base/number_text.h"

#include "ombrix_version.h"

namespace ombrix::fetch {

namespace {

constexpr const char* kUsage = "usage:\nfetch_pull_data -list | -get <sn> [-unit 0|1] \n";
constexpr const char* kUnexpectedArgument = "error: unexpected command line argument [%s]\n";
constexpr const char* kSerialNumberMissing =
    "error: too few command line arguments.  Expected sn\n";
constexpr const char* kUnitMissing = "error: too few command line arguments.  Expected unit\n";

// The documented extensions, honoured only as the sole argument: anywhere else they are arguments
// like any other that is no option, and get that answer.
constexpr const char* kVersionOption = "--version";
constexpr const char* kHelpOption = "--help";
constexpr const char* kVersionText = "fetch_pull_data " OMBRIX_VERSION_TEXT "\n";
constexpr const char* kHelpText =
    "usage: fetch_pull_data -list | -get <sn> [-unit 0|1]\n"
    "\n"
    "Lists the adhesion testers attached over USB, or downloads one tester's data\n"
    "into download.px.dat in the temporary folder and converts it there with\n"
    "folderize, which prints the folder it made.\n"
    "\n"
    "  -list       print the serial number of each attached tester, then \"done\"\n"
    "  -get <sn>   download the tester with serial number <sn> and convert it\n"
    "  -unit 0|1   units for the conversion: 0 Imperial (the default), 1 Metric\n"
    "  --help      this text (only as the sole argument)\n"
    "  --version   the version (only as the sole argument)\n"
    "\n"
    "With both -list and -get the listing comes first. Errors are lines beginning\n"
    "with \"error: \"; the exit status is then -1 (255), otherwise 0. See\n"
    "fetch_pull_data(1).\n";

// Builds a fresh result, so options read before the error are dropped: "-list bogus" reports the
// bad argument and lists nothing.
ParsedCommandLine Failure(std::string message) {
    ParsedCommandLine out;
    out.outcome = CommandLineOutcome::Error;
    out.message = std::move(message);
    return out;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& argv) {
    ParsedCommandLine out;
    if (argv.empty()) {
        out.outcome = CommandLineOutcome::Nothing;
        return out;
    }
    if (argv.size() == 1) {
        out.outcome = CommandLineOutcome::Usage;
        out.message = kUsage;
        return out;
    }
    // The size test makes these options count only when alone. "--help -list" has three elements,
    // reaches the loop and fails there as an unexpected argument.
    if (argv.size() == 2 && (argv[1] == kVersionOption || argv[1] == kHelpOption)) {
        out.outcome = CommandLineOutcome::Usage;
        out.message = argv[1] == kVersionOption ? kVersionText : kHelpText;
        return out;
    }
    // The argument after "-get" or "-unit" is always their value, whatever it looks like: "-get
    // -list" asks for serial number 0 and lists nothing.
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg == "-list") {
            out.options.list = true;
        } else if (arg == "-get") {
            if (i + 1 == argv.size()) return Failure(kSerialNumberMissing);
            out.options.get = true;
            // The increment consumes the value, so the loop resumes after it: with "-get" at index
            // 1 the value is 2 and the next option 3. A repeated "-get" overwrites the earlier
            // number.
            out.options.serial_number = ombrix::ParseClassicInt(argv[++i]);
        } else if (arg == "-unit") {
            if (i + 1 == argv.size()) return Failure(kUnitMissing);
            const int32_t unit = ombrix::ParseClassicInt(argv[++i]);
            // Every parsed number but 1 becomes 0, so 2 selects Imperial without an error.
            out.options.unit_choice = unit == 1 ? 1 : 0;
        } else {
            // The fixed text takes 43 characters and the terminator one, so 64 spare bytes
            // suffice. The resize then cuts the padding: "-x" gets 66 bytes and keeps 45.
            std::string message(arg.size() + 64, '\0');
            message.resize(static_cast<size_t>(
                std::snprintf(message.data(), message.size(), kUnexpectedArgument, arg.c_str())));
            return Failure(std::move(message));
        }
    }
    return out;
}

}  // namespace ombrix::fetch
