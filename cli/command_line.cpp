#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "lib/OmbrixDll.h"
#include "ombrix_version.h"

namespace ombrix::cli {

namespace {

constexpr std::array<std::pair<std::string_view, OutputFormat>, 5> kFormats{{
    {"folders", OutputFormat::Folders},
    {"csv", OutputFormat::Csv},
    {"json", OutputFormat::Json},
    {"xml", OutputFormat::Xml},
    {"report", OutputFormat::Report},
}};

// Longer than a day is surely a slip of the finger; the timers count in milliseconds.
constexpr double kMaxTimeoutS = 86400;

bool ParseSeconds(std::string_view text, double& out) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || ptr != last || !std::isfinite(value) || value < 0 ||
        value > kMaxTimeoutS) {
        return false;
    }
    out = value;
    return true;
}

bool AddFormats(std::string_view list, std::vector<OutputFormat>& formats, std::string& error) {
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string_view name = list.substr(start, comma - start);
        const auto found = std::find_if(kFormats.begin(), kFormats.end(),
                                        [&](const auto& f) { return f.first == name; });
        if (found == kFormats.end()) {
            error = "unknown format \"" + std::string(name) + "\" (folders, csv, json, xml or report)";
            return false;
        }
        if (std::find(formats.begin(), formats.end(), found->second) == formats.end()) {
            formats.push_back(found->second);
        }
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

struct OptionRule {
    std::string_view name;
    bool takes_value;
    bool list, download, convert, report;  // the commands that accept it
};

constexpr std::array<OptionRule, 13> kOptions{{
    {"--json", false, true, false, false, false},
    {"--serial", true, false, true, false, false},
    {"--path", true, false, true, false, false},
    {"--progress", false, false, true, false, false},
    {"--units", true, false, true, true, true},
    {"--out", true, false, true, true, true},
    {"--format", true, false, true, true, false},
    {"--stall-timeout", true, false, true, false, false},
    {"--busy-timeout", true, false, true, false, false},
    {"--timeout", true, false, true, false, false},
    {"--quiet", false, false, true, true, true},
    {"--rule", true, false, true, true, true},
    {"--fail-on-verdict", false, false, true, true, true},
}};

// The short forms of the options used most.
constexpr std::array<std::pair<char, std::string_view>, 5> kShortOptions{{
    {'s', "--serial"},
    {'u', "--units"},
    {'o', "--out"},
    {'f', "--format"},
    {'q', "--quiet"},
}};

bool Accepts(const OptionRule& rule, Command command) {
    switch (command) {
        case Command::List: return rule.list;
        case Command::Download: return rule.download;
        case Command::Convert: return rule.convert;
        case Command::Report: return rule.report;
        default: return false;
    }
}

constexpr std::array<std::pair<std::string_view, Command>, 4> kCommands{{
    {"list", Command::List},
    {"download", Command::Download},
    {"convert", Command::Convert},
    {"report", Command::Report},
}};

std::string_view CommandName(Command command) {
    for (const auto& [name, c] : kCommands) {
        if (c == command) return name;
    }
    return "";
}

bool ApplyOption(std::string_view name, const std::string& value, Options& o, std::string& error) {
    if (name == "--json") {
        o.json = true;
    } else if (name == "--quiet") {
        o.quiet = true;
    } else if (name == "--progress") {
        o.progress = true;
    } else if (name == "--serial") {
        // A gauge's serial text need not be a number; any text that is none names nothing.
        if (value.empty()) {
            error = "--serial takes the serial number that ombrix list shows";
            return false;
        }
        o.serial = value;
    } else if (name == "--path") {
        if (value.empty()) {
            error = "--path takes the place that ombrix list shows under ATTACHED AT";
            return false;
        }
        o.path = value;
    } else if (name == "--units") {
        if (value == "metric") {
            o.units = UnitSystem::Metric;
        } else if (value == "imperial") {
            o.units = UnitSystem::Imperial;
        } else {
            error = "--units takes metric or imperial, not \"" + value + "\"";
            return false;
        }
    } else if (name == "--out") {
        if (value.empty()) {
            error = "--out takes a folder";
            return false;
        }
        o.out = value;
    } else if (name == "--format") {
        return AddFormats(value, o.formats, error);
    } else if (name == "--rule") {
        verdicts::RuleRequest request;
        if (!verdicts::ParseRuleRequest(value, request, error)) return false;
        o.rules.push_back(request);
    } else if (name == "--fail-on-verdict") {
        o.fail_on_verdict = true;
    } else if (name == "--stall-timeout" || name == "--busy-timeout" || name == "--timeout") {
        double& seconds = name == "--stall-timeout"  ? o.stall_timeout_s
                          : name == "--busy-timeout" ? o.busy_timeout_s
                                                     : o.timeout_s;
        if (!ParseSeconds(value, seconds)) {
            error = std::string(name) + " takes seconds (0 to 86400), not \"" + value + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view FormatName(OutputFormat format) {
    for (const auto& [name, f] : kFormats) {
        if (f == format) return name;
    }
    return "";
}

bool ParseCommandLine(const std::vector<std::string>& args, Options& options,
                      std::string& error) {
    Options o;
    if (args.empty()) {
        error = "no command given";
        return false;
    }
    const std::string& first = args.front();
    if (first == "--help" || first == "-h" || first == "help") {
        o.command = Command::Help;
    } else if (first == "--version" || first == "-V") {
        o.command = Command::Version;
    } else if (first == "archive") {
        // The archive's subcommands read their own arguments, --help too (cli/archive_command.cpp).
        o.archive_args.assign(args.begin() + 1, args.end());
        o.command = Command::Archive;
        options = o;
        return true;
    } else {
        const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                        [&](const auto& c) { return c.first == first; });
        if (found == kCommands.end()) {
            error = "unknown command \"" + first + "\"";
            return false;
        }
        o.command = found->second;
    }
    if (o.command == Command::Help || o.command == Command::Version) {
        options = o;
        return true;
    }
    bool have_input = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            o.command = Command::Help;
            options = o;
            return true;
        }
        if (o.command == Command::Download && (arg == "--archive" || arg.starts_with("--archive="))) {
            o.archive = arg == "--archive" ? std::string() : arg.substr(10);
            continue;
        }
        std::string long_form;  // a short option, spelt as its long form
        std::string glued;      // a short option's value given in the same argument
        if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
            const auto found = std::find_if(kShortOptions.begin(), kShortOptions.end(),
                                            [&](const auto& s) { return s.first == arg[1]; });
            if (found == kShortOptions.end()) {
                error = "unknown option \"" + arg.substr(0, 2) + "\"";
                return false;
            }
            long_form = std::string(found->second);
            glued = arg.substr(2);
        }
        if (long_form.empty() && (arg.size() < 2 || arg.compare(0, 2, "--") != 0)) {
            if ((o.command == Command::Convert || o.command == Command::Report) && !have_input) {
                o.input = arg;
                have_input = true;
                continue;
            }
            error = "unexpected argument \"" + arg + "\"";
            return false;
        }
        const size_t eq = long_form.empty() ? arg.find('=') : std::string::npos;
        const std::string_view name =
            long_form.empty() ? std::string_view(arg).substr(0, eq) : std::string_view(long_form);
        const auto rule = std::find_if(kOptions.begin(), kOptions.end(),
                                       [&](const OptionRule& r) { return r.name == name; });
        if (rule == kOptions.end()) {
            error = "unknown option \"" + std::string(name) + "\"";
            return false;
        }
        if (!Accepts(*rule, o.command)) {
            error = std::string(name) + " does not go with " + std::string(CommandName(o.command));
            return false;
        }
        std::string value;
        if (!glued.empty() && !rule->takes_value) {
            error = std::string(name) + " takes no value";
            return false;
        }
        if (rule->takes_value) {
            if (!glued.empty()) {
                value = glued;
            } else if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                error = std::string(name) + " needs a value";
                return false;
            }
        } else if (eq != std::string::npos) {
            error = std::string(name) + " takes no value";
            return false;
        }
        if (!ApplyOption(name, value, o, error)) return false;
    }
    if (o.serial && o.path) {
        error = "--serial and --path both choose the gauge: give one of them";
        return false;
    }
    if (o.quiet && o.progress) {
        error = "--quiet and --progress do not go together";
        return false;
    }
    if (o.command == Command::Convert && !have_input) {
        error = "convert needs the file to convert";
        return false;
    }
    if (o.command == Command::Report && !have_input) {
        error = "report needs the download document or adhesion data file to report on";
        return false;
    }
    if (o.command == Command::Report) o.formats = {OutputFormat::Report};
    if (o.formats.empty()) o.formats.push_back(OutputFormat::Folders);
    options = o;
    return true;
}

std::string HelpText() {
    return R"(usage: ombrix list [--json]
       ombrix download [--serial S | --path P] [--units metric|imperial] [--out DIR]
                       [--format F]... [--stall-timeout S] [--busy-timeout S]
                       [--timeout S] [--quiet | --progress]
                       [--rule R]... [--fail-on-verdict] [--archive[=URL]]
       ombrix convert FILE [--units metric|imperial] [--out DIR] [--format F]... [--quiet]
                       [--rule R]... [--fail-on-verdict]
       ombrix report FILE [--units U] [--out DIR] [--quiet] [--rule R]... [--fail-on-verdict]
       ombrix archive add|list|show|export|check ...   (ombrix archive --help tells more)
       ombrix --help | --version

  list             every attached gauge: kind, serial number, where it is attached
  download         download a gauge (--serial or --path may be left out when one is attached)
  convert          the same outputs from a saved download document or adhesion data file
  report           an HTML inspection report (charts, statistics) of such a file, DIR/NAME.html
  --json           list as JSON
  -s, --serial S   the gauge with this serial number (or serial text, as list shows it)
  --path P         the gauge attached at P, as list shows it (of several with one serial)
  -u, --units U    metric (microns, deg C, MPa; the default) or imperial (mils, deg F, psi);
                   a saved document is converted when it holds the other units
  -o, --out DIR    where the new folder of results is made (default: here)
  -f, --format F   folders (as folderize makes them; the default), csv, json, xml (the
                   download document), report (report.html); repeat or separate by commas
  --stall-timeout S  give up when the gauge sends nothing for S seconds (default 15; 0: never)
  --busy-timeout S   give up when another download holds the gauges S seconds (default 60)
  --timeout S      give up when the transfer has not finished S seconds after the gauge was
                   asked, however much it still sends (default 0: no limit)
  -q, --quiet      no progress or summary on standard error
  --progress       the progress display even when standard error is not a terminal
  --rule R         judge by a rule too: NAME[:k=v,...] in the outputs' units, e.g.
                   iso19840:ndft=N,max=M, pull-off:min=5MPa (man page, docs/rules.md)
  --fail-on-verdict  exit with status 8 when a verdict fails or cannot be judged

Each download or conversion makes one new folder in DIR, named after the gauge and the time
(or the file), and prints the path of everything in it. Ctrl-C cancels cleanly.

Exit status: 0 success, 1 transfer failed, 2 usage, 3 no such gauge, 4 gauge stopped answering,
5 output could not be written, 6 input could not be read, 7 gauges busy, 8 a verdict failed
(--fail-on-verdict), 9 a gauge cannot be opened or the simulator cannot be reached,
10 not finished within --timeout, 11 archive check found a fault, 130 cancelled.
)";
}

std::string VersionText() {
    // The library is linked in, so its version is the one its header was built with.
    return std::string("ombrix ") + OMBRIX_VERSION_TEXT + "\nOmbrixDll " +
           std::to_string(OMBRIX_VERSION_MAJOR) + "." + std::to_string(OMBRIX_VERSION_MINOR) + "." +
           std::to_string(OMBRIX_VERSION_PATCH) + "\n";
}

}  // namespace ombrix::cli
