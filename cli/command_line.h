// The command line of ombrix:
//
//   ombrix list [--json]
//   ombrix download [--serial S | --path P] [--units metric|imperial] [--out DIR] [--format F]...
//                   [--stall-timeout S] [--busy-timeout S] [--timeout S] [--quiet | --progress]
//   ombrix convert FILE [--units metric|imperial] [--out DIR] [--format F]... [--quiet]
//   ombrix report FILE [--units metric|imperial] [--out DIR] [--quiet]
//   ombrix archive add|list|show|export|check ...   (cli/archive_command.h)
//   ombrix --help | --version
//
// download, convert and report also take [--rule NAME[:k=v,...]]... [--fail-on-verdict].
//
// Options take their value as the next argument or after "=" (long) or glued on (short: -s1001).
// -s, -u, -o, -f and -q are --serial, --units, --out, --format and --quiet. --format may be given
// several times and takes comma-separated lists; --rule may be given several times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/export/export_model.h"
#include "cli/verdicts/rule_request.h"

namespace ombrix::cli {

enum class Command { Help, Version, List, Download, Convert, Report, Archive };

enum class OutputFormat { Folders, Csv, Json, Xml, Report };

struct Options {
    Command command = Command::Help;
    bool json = false;                   // list
    std::optional<std::string> serial;   // download: the gauge's serial text, or its number
    std::optional<std::string> path;     // download: where the gauge is attached, as list shows
    std::optional<UnitSystem> units;     // download, convert
    std::string out = ".";               // download, convert: UTF-8
    std::vector<OutputFormat> formats;   // in the order given, each once; folders when none
    double stall_timeout_s = 15;         // download: 0 waits for ever
    double busy_timeout_s = 60;          // download: 0 waits for ever
    double timeout_s = 0;                // download: the whole transfer; 0 waits for ever
    bool quiet = false;
    bool progress = false;               // download: the progress display even off a terminal
    std::string input;                   // convert, report: UTF-8
    std::vector<verdicts::RuleRequest> rules;  // download, convert, report: --rule, in order
    bool fail_on_verdict = false;        // download, convert, report
    // download: --archive[=URL] (empty: OMBRIX_ARCHIVE or the default archive)
    std::optional<std::string> archive;
    std::vector<std::string> archive_args;  // archive: everything after "archive"
};

// `args` without the program name, UTF-8. False with the reason in `error` for a wrong command
// line.
bool ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error);

std::string HelpText();
std::string VersionText();  // "ombrix <version>\nOmbrixDll <library version>\n"

std::string_view FormatName(OutputFormat format);

}  // namespace ombrix::cli
