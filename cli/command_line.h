// The command line of ombrix, all of it read by one parser:
//
//   ombrix list [--json]
//   ombrix download [--serial S | --path P] [--units metric|imperial] [--out DIR] [--format F]...
//                   [--stall-timeout S] [--busy-timeout S] [--timeout S] [--quiet | --progress]
//                   [--archive[=URL]]
//   ombrix watch [--out DIR] [--format F]... [--units U] [--rule R]... [--archive[=URL]] [--json]
//                [--once] [--stall-timeout S] [--busy-timeout S] [--timeout S]
//   ombrix convert FILE [--units metric|imperial] [--out DIR] [--format F]... [--quiet]
//   ombrix report FILE [--units metric|imperial] [--out DIR] [--pdf] [--quiet]
//   ombrix archive add FILE... [--units U] [--busy-timeout S] [--quiet]
//   ombrix archive list [filters] [--latest] [--json]
//   ombrix archive show ID [--json]
//   ombrix archive batches [filters] [--latest] [--units U] [--rule R]... [--failed RULE]
//                          [--json | --csv]
//   ombrix archive export ID | [filters] [--latest] [--format F]... [--out DIR] [--quiet]
//   ombrix archive check
//   ombrix archive upgrade [--busy-timeout S]
//   (filters: [--gauge SN] [--since D] [--until D] [--downloaded-since D]
//    [--downloaded-until D] [--coating T])
//   ombrix --help | --version
//
// download, watch, convert, report and archive export also take [--rule NAME[:k=v,...]]...
// [--fail-on-verdict] [--job KEY=VALUE]... [--job-file FILE] [--paper a4|letter]; the archive's
// subcommands take --archive URL; download, watch, convert, report and the archive's add and
// export take -v/--verbose (also before the command).
//
// Options take their value as the next argument or after "=" (long) or glued on (short: -s1001).
// -s, -u, -o, -f, -q and -v are --serial, --units, --out, --format, --quiet and --verbose.
// --format may be given several times and takes comma-separated lists; --rule and --job may be
// given several times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspection/common/error.h"
#include "inspection/common/output_format.h"
#include "inspection/export/export_model.h"
#include "inspection/report/page_layout.h"
#include "inspection/verdicts/rule_request.h"

namespace ombrix::cli {

using inspection::OutputFormat;
using inspection::UnitSystem;

enum class Command { Help, Version, List, Download, Watch, Convert, Report, Archive };

enum class ArchiveAction { Add, List, Show, Batches, Export, Check, Upgrade };

struct Options {
    Command command = Command::Help;
    ArchiveAction archive_action = ArchiveAction::List;  // Command::Archive
    bool archive_help = false;           // the help of the archive's commands
    bool json = false;                   // list, archive list, show and batches; watch: events
    bool csv = false;                    // archive batches
    bool once = false;                   // watch: end after the first download
    std::optional<std::string> serial;   // download: the gauge's serial text, or its number
    std::optional<std::string> path;     // download: where the gauge is attached, as list shows
    std::optional<UnitSystem> units;     // download, convert, report, archive add, export, batches
    std::string out = ".";               // download, convert, report, archive export: UTF-8
    std::vector<OutputFormat> formats;   // in the order given, each once; folders when none
    double stall_timeout_s = 15;         // download: 0 waits for ever
    double busy_timeout_s = 60;          // download, archive add and upgrade: 0 waits for ever
    double timeout_s = 0;                // download: the whole transfer; 0 waits for ever
    bool quiet = false;
    bool progress = false;               // download: the progress display even off a terminal
    bool verbose = false;                // the library's and the converter's log lines
    std::string input;                   // convert, report: UTF-8
    std::vector<std::string> files;      // archive add: UTF-8
    std::vector<inspection::verdicts::RuleRequest> rules;  // --rule, in order
    bool fail_on_verdict = false;
    bool pdf = false;                    // report: the PDF beside the page
    // download: --archive[=URL] (empty: OMBRIX_ARCHIVE or the default archive); the archive's
    // commands: --archive URL (none: the same default).
    std::optional<std::string> archive;
    // archive list, show, batches and export: which downloads and batches
    std::optional<std::string> gauge, since, until, coating;
    std::optional<std::string> downloaded_since, downloaded_until;
    bool latest = false;
    std::optional<int64_t> download_id;
    // download, convert, report, archive export: the job's fields (--job KEY=VALUE, in order,
    // each checked) and the file of fields (--job-file, UTF-8 path), read by JobOf.
    std::vector<std::string> job_fields;
    std::optional<std::string> job_file;
    std::optional<inspection::report::Paper> paper;  // none: the locale's
    std::optional<std::string> failed;  // archive batches: only those that failed this rule
};

// The job `options` give: the job file's fields, then each --job in order (a key given again
// takes the later value, so that --job overrides the file). InputFailed when the job file cannot
// be read, naming it and the line.
inspection::Result<inspection::Job> JobOf(const Options& options);

// `args` without the program name, UTF-8. False with the reason in `error` for a wrong command
// line; `archive_error` tells that the archive's help is the one to point at.
bool ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error,
                      bool* archive_error = nullptr);

std::string HelpText();
std::string ArchiveHelpText();
std::string VersionText();  // "ombrix <version>\nOmbrixDll <library version>\n"

}  // namespace ombrix::cli
