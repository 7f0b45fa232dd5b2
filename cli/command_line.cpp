/*
 * Turns the words after the program's name into an Options value, or into one line of error text.
 * Parsing runs in stages: leading verbose flags, the command, the archive's subcommand, then the
 * options and plain words, and last the checks on pairs of options that exclude one another. The
 * command and subcommand become a single bit, which the option table uses to tell what goes with
 * what, so both must be settled before the options are read. Job fields are tried during parsing
 * but kept as text, and a later call builds the job from them and the job file. The help and
 * version texts are written by hand and take nothing from the tables.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "lib/OmbrixDll.h"
#include "platform/text.h"
#include "ombrix_version.h"

namespace ombrix::cli {

namespace {

// Every form of the command line an option may go with, as one bit each.
enum Form : unsigned {
    // One bit per form lets an option's row hold its accepting forms as a single mask, tested with
    // one AND. The order of the bits carries no meaning, but two forms must not share one.
    kList = 1u << 0,
    kDownload = 1u << 1,
    kConvert = 1u << 2,
    kReport = 1u << 3,
    kArchiveAdd = 1u << 4,
    kArchiveList = 1u << 5,
    kArchiveShow = 1u << 6,
    kArchiveExport = 1u << 7,
    kArchiveCheck = 1u << 8,
    kWatch = 1u << 9,
    kArchiveBatches = 1u << 10,
    kArchiveUpgrade = 1u << 11,
};
constexpr unsigned kArchiveForms = kArchiveAdd | kArchiveList | kArchiveShow | kArchiveExport |
                                   kArchiveCheck | kArchiveBatches | kArchiveUpgrade;
// The archive's forms that choose downloads and batches by filters.
constexpr unsigned kArchiveFiltered = kArchiveList | kArchiveBatches | kArchiveExport;
// Watch is left out and added by hand in the rows that want it. --fail-on-verdict uses this mask
// alone, so watch refuses that option while it still takes --rule and --job.
constexpr unsigned kMakesResults = kDownload | kConvert | kReport | kArchiveExport;

// Pairs a form with the words a person types for it, for use in error messages.
struct FormName {
    Form form;
    std::string_view name;
};

// A new Form needs a row here and a larger array size. Without the row FormText gives empty text,
// and the "does not go with" message would end without a name.
constexpr std::array<FormName, 12> kFormNames{{
    {kList, "list"},
    {kDownload, "download"},
    {kConvert, "convert"},
    {kReport, "report"},
    {kArchiveAdd, "archive add"},
    {kArchiveList, "archive list"},
    {kArchiveShow, "archive show"},
    {kArchiveExport, "archive export"},
    {kArchiveCheck, "archive check"},
    {kWatch, "watch"},
    {kArchiveBatches, "archive batches"},
    {kArchiveUpgrade, "archive upgrade"},
}};

// A linear search that expects a single form bit; a mask of several forms equals no row and falls
// through to the empty text.
std::string_view FormText(Form form) {
    for (const FormName& f : kFormNames) {
        if (f.form == form) return f.name;
    }
    return "";
}

// What the parser must know of an option before it looks at its value: the long spelling, whether
// a value follows, and the mask of Form bits it may appear with.
struct OptionRule {
    std::string_view name;
    bool takes_value;
    unsigned forms;  // those that accept it
};

// ParseOptions looks a name up here before ApplyOption sees it. A new option needs a row here and
// a branch in ApplyOption: without the row it is unknown, and without the branch it is accepted
// and has no effect. The array size must be raised along with the rows.
constexpr std::array<OptionRule, 31> kOptions{{
    {"--json", false, kList | kArchiveList | kArchiveShow | kArchiveBatches | kWatch},
    {"--csv", false, kArchiveBatches},
    {"--once", false, kWatch},
    {"--serial", true, kDownload},
    {"--path", true, kDownload},
    {"--progress", false, kDownload},
    {"--units", true,
     kDownload | kWatch | kConvert | kReport | kArchiveAdd | kArchiveExport | kArchiveBatches},
    {"--out", true, kDownload | kWatch | kConvert | kReport | kArchiveExport},
    {"--format", true, kDownload | kWatch | kConvert | kArchiveExport},
    {"--stall-timeout", true, kDownload | kWatch},
    {"--busy-timeout", true, kDownload | kWatch | kArchiveAdd | kArchiveUpgrade},
    {"--timeout", true, kDownload | kWatch},
    {"--quiet", false, kDownload | kConvert | kReport | kArchiveAdd | kArchiveExport},
    {"--verbose", false, kDownload | kWatch | kConvert | kReport | kArchiveAdd | kArchiveExport},
    {"--rule", true, kMakesResults | kWatch | kArchiveBatches},
    {"--fail-on-verdict", false, kMakesResults},
    {"--job", true, kMakesResults | kWatch},
    {"--job-file", true, kMakesResults | kWatch},
    {"--paper", true, kMakesResults | kWatch},
    {"--pdf", false, kReport},
    // download's --archive takes its URL only after "=" (handled before this table is read).
    {"--archive", true, kArchiveForms},
    {"--gauge", true, kArchiveFiltered},
    {"--since", true, kArchiveFiltered},
    {"--until", true, kArchiveFiltered},
    {"--downloaded-since", true, kArchiveFiltered},
    {"--downloaded-until", true, kArchiveFiltered},
    {"--coating", true, kArchiveFiltered},
    {"--latest", false, kArchiveFiltered},
    {"--failed", true, kArchiveBatches},
    {"--help", false, ~0u},
    {"-h", false, ~0u},
}};

// The short forms of the options used most.
constexpr std::array<std::pair<char, std::string_view>, 6> kShortOptions{{
    {'s', "--serial"},
    {'u', "--units"},
    {'o', "--out"},
    {'f', "--format"},
    {'q', "--quiet"},
    {'v', "--verbose"},
}};

// Help and version have no rows because ParseCommandLine answers them before it searches this
// table.
constexpr std::array<std::pair<std::string_view, Command>, 6> kCommands{{
    {"list", Command::List},
    {"download", Command::Download},
    {"watch", Command::Watch},
    {"convert", Command::Convert},
    {"report", Command::Report},
    {"archive", Command::Archive},
}};

// The two error messages in ParseCommandLine that list the subcommands are typed out separately,
// so a new row here means changing them as well.
constexpr std::array<std::pair<std::string_view, ArchiveAction>, 7> kArchiveActions{{
    {"add", ArchiveAction::Add},
    {"list", ArchiveAction::List},
    {"show", ArchiveAction::Show},
    {"batches", ArchiveAction::Batches},
    {"export", ArchiveAction::Export},
    {"check", ArchiveAction::Check},
    {"upgrade", ArchiveAction::Upgrade},
}};

// Folds the command and, for the archive, its subcommand into the one bit that the option masks
// are tested against. It reads archive_action only for Command::Archive, so ParseCommandLine sets
// that field before ParseOptions calls this.
Form FormOf(const Options& o) {
    switch (o.command) {
        case Command::List: return kList;
        case Command::Download: return kDownload;
        case Command::Watch: return kWatch;
        case Command::Convert: return kConvert;
        case Command::Report: return kReport;
        case Command::Archive:
            switch (o.archive_action) {
                case ArchiveAction::Add: return kArchiveAdd;
                case ArchiveAction::List: return kArchiveList;
                case ArchiveAction::Show: return kArchiveShow;
                case ArchiveAction::Export: return kArchiveExport;
                case ArchiveAction::Check: return kArchiveCheck;
                case ArchiveAction::Batches: return kArchiveBatches;
                case ArchiveAction::Upgrade: return kArchiveUpgrade;
            }
            break;
        default: break;
    }
    // Reached only by commands without a form of their own, such as help and version, which
    // ParseCommandLine answers before options are parsed.
    return kList;
}

// Longer than a day is surely a slip of the finger; the timers count in milliseconds.
constexpr double kMaxTimeoutS = 86400;

// Accepts plain decimal text from 0 to 86400 and writes `out` only on success, so a refused value
// leaves the old setting alone. The whole text must be used up: "1.5" passes, while "15s" stops at
// the s and "1e3" stops at the e, since the fixed format reads no exponent.
bool ParseSeconds(std::string_view text, double& out) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    // from_chars also reads "inf" and "nan" as numbers, and a comparison with NaN is false, so the
    // range tests alone would let NaN through; isfinite stops it.
    if (text.empty() || ec != std::errc() || ptr != last || !std::isfinite(value) || value < 0 ||
        value > kMaxTimeoutS) {
        return false;
    }
    out = value;
    return true;
}

// Adds the names of one comma-separated list to what earlier --format options gave, keeping the
// order of first mention. After "-f csv", the list "json,csv" leaves csv, json. Names before an
// unknown one have already been added when it fails, which does no harm because the caller then
// drops its whole Options.
bool AddFormats(std::string_view list, std::vector<OutputFormat>& formats, std::string& error) {
    size_t start = 0;
    for (;;) {
        // Without a further comma `comma` is npos, and npos - start is still at least the length
        // left, so substr takes the rest of the list. For "csv,json" the first round takes 3
        // characters from 0 and the second takes those from 4 to the end.
        const size_t comma = list.find(',', start);
        const std::string_view name = list.substr(start, comma - start);
        const std::optional<OutputFormat> format = inspection::FormatNamed(name);
        if (!format) {
            error = "unknown format \"" + std::string(name) + "\" (" +
                    std::string(inspection::FormatNameList()) + ")";
            return false;
        }
        // A repeated format is passed over, so that one output is not asked for twice.
        if (std::find(formats.begin(), formats.end(), *format) == formats.end()) {
            formats.push_back(*format);
        }
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// Stores one option that has passed the table's checks. `name` is the long spelling even when a
// short one was typed, and `value` is empty for options that take none. Given again, a
// single-valued option replaces its earlier value, --format, --rule and --job gather theirs, and
// --job-file is refused.
bool ApplyOption(std::string_view name, const std::string& value, Options& o, std::string& error) {
    if (name == "--json") {
        o.json = true;
    } else if (name == "--once") {
        o.once = true;
    } else if (name == "--csv") {
        o.csv = true;
    } else if (name == "--latest") {
        o.latest = true;
    } else if (name == "--quiet") {
        o.quiet = true;
    } else if (name == "--verbose") {
        o.verbose = true;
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
        inspection::verdicts::RuleRequest request;
        if (!inspection::verdicts::ParseRuleRequest(value, request, error)) return false;
        // Rules are gathered in the order typed, and a rule reaches the list only after it has
        // parsed in full.
        o.rules.push_back(request);
    } else if (name == "--fail-on-verdict") {
        o.fail_on_verdict = true;
    } else if (name == "--job") {
        // Checked here, so that a slip is told before anything is done.
        inspection::Job scratch;
        if (const inspection::Status set = inspection::SetJobFieldFromText(scratch, value); !set) {
            error = "--job: " + set.error().message;
            return false;
        }
        // The text is kept, not the parsed field, because the job file has not been read yet:
        // JobOf must apply these after it.
        o.job_fields.push_back(value);
    } else if (name == "--job-file") {
        if (o.job_file) {
            error = "--job-file may be given once";
            return false;
        }
        if (value.empty()) {
            error = "--job-file takes a file of KEY = VALUE lines";
            return false;
        }
        o.job_file = value;
    } else if (name == "--paper") {
        if (value == "a4" || value == "A4") {
            o.paper = inspection::report::Paper::A4;
        } else if (value == "letter") {
            o.paper = inspection::report::Paper::Letter;
        } else {
            error = "--paper takes a4 or letter, not \"" + value + "\"";
            return false;
        }
    } else if (name == "--pdf") {
        o.pdf = true;
    } else if (name == "--stall-timeout" || name == "--busy-timeout" || name == "--timeout") {
        // Picks the field by name so that the three timeouts share one range check and one
        // message. ParseSeconds writes through this reference only when it succeeds.
        double& seconds = name == "--stall-timeout"  ? o.stall_timeout_s
                          : name == "--busy-timeout" ? o.busy_timeout_s
                                                     : o.timeout_s;
        if (!ParseSeconds(value, seconds)) {
            error = std::string(name) + " takes seconds (0 to 86400), not \"" + value + "\"";
            return false;
        }
    } else if (name == "--archive") {
        o.archive = value;
    } else if (name == "--gauge") {
        o.gauge = value;
    } else if (name == "--since") {
        // The dates stay as typed; nothing in this parser looks into them.
        o.since = value;
    } else if (name == "--until") {
        o.until = value;
    } else if (name == "--coating") {
        o.coating = value;
    } else if (name == "--downloaded-since") {
        o.downloaded_since = value;
    } else if (name == "--downloaded-until") {
        o.downloaded_until = value;
    } else if (name == "--failed") {
        // The test uses the rule names the verdicts code declares, while the message below spells
        // them out by hand, so a new rule needs the message changed too.
        if (std::find(inspection::verdicts::kRuleNames.begin(),
                      inspection::verdicts::kRuleNames.end(),
                      value) == inspection::verdicts::kRuleNames.end()) {
            error = "--failed takes a rule's name (iso19840, pspc, pa2, dewpoint, pull-off), not \"" +
                    value + "\"";
            return false;
        }
        o.failed = value;
    }
    return true;
}

// A download's ID as archive list shows it.
bool ParseDownloadId(const std::string& id, Options& o, std::string& error) {
    // The whole text must be a positive number that fits 64 bits: "12" gives 12, while "12x", "0",
    // "-3" and a number too large are refused, the last through `ec`. download_id is set only
    // after these tests.
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (id.empty() || ec != std::errc() || end != id.data() + id.size() || value <= 0) {
        error = "\"" + id + "\" is not the ID of a download (archive list shows them)";
        return false;
    }
    o.download_id = value;
    return true;
}

// The words after the command (and the archive's subcommand), from `first` on.
bool ParseOptions(const std::vector<std::string>& args, size_t first, Options& o,
                  std::string& error) {
    // Worked out once, before the loop, because the command and subcommand do not change while
    // options are read, except where help ends the parse.
    const Form form = FormOf(o);
    std::vector<std::string> positional;
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help ends the parse at once, so mistakes after it are not told, but one before it has
        // already failed. A word taken as another option's value does not get here: in "--out
        // --help" the second word is the folder.
        if (arg == "--help" || arg == "-h") {
            if (o.command == Command::Archive) {
                o.archive_help = true;
            } else {
                o.command = Command::Help;
            }
            return true;
        }
        // For these two forms the URL is optional, so a bare --archive must not take the next word
        // as the table's rule would. In "download --archive x.db" the word x.db is left as a plain
        // word, which download then refuses. This has to come before the table lookup, whose row
        // for --archive does not list these forms.
        if ((form == kDownload || form == kWatch) &&
            (arg == "--archive" || arg.starts_with("--archive="))) {
            // "--archive=" is 10 characters long, so the text from index 10 on is the URL.
            o.archive = arg == "--archive" ? std::string() : arg.substr(10);
            continue;
        }
        std::string long_form;  // a short option, spelt as its long form
        std::string glued;      // a short option's value given in the same argument
        // "-sAB12" becomes the long form "--serial" with "AB12" glued on, and "-s" alone leaves
        // the glued part empty so that the next word is used. A lone "-" is too short to match and
        // counts as a plain word.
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
        // An empty long_form means that no short option was recognised, so a word that does not
        // begin with two dashes is one of the command's own arguments. These may stand before,
        // between or after the options.
        if (long_form.empty() && (arg.size() < 2 || arg.compare(0, 2, "--") != 0)) {
            positional.push_back(arg);
            continue;
        }
        // Only the first "=" separates name from value, so "--job=client=NAME" gives the name
        // "--job" and the value "client=NAME". Short options are not split at "=", since what
        // follows their letter is already the value.
        const size_t eq = long_form.empty() ? arg.find('=') : std::string::npos;
        const std::string_view name =
            long_form.empty() ? std::string_view(arg).substr(0, eq) : std::string_view(long_form);
        const auto rule = std::find_if(kOptions.begin(), kOptions.end(),
                                       [&](const OptionRule& r) { return r.name == name; });
        if (rule == kOptions.end()) {
            error = "unknown option \"" + std::string(name) + "\"";
            return false;
        }
        // Tested before the value is fetched, so "list --out" is told that --out does not go with
        // list, not that it needs a value.
        if ((rule->forms & form) == 0) {
            error = std::string(name) + " does not go with " + std::string(FormText(form));
            return false;
        }
        std::string value;
        // Short flags cannot be run together: "-qv" reads as -q with the value "v" and is refused
        // here.
        if (!glued.empty() && !rule->takes_value) {
            error = std::string(name) + " takes no value";
            return false;
        }
        // The value comes from the first source that has one: glued to a short option, after "=",
        // or the next word. A next word is taken even when it begins with a dash. "--out=" counts
        // as a given, empty value and does not reach for the next word; ApplyOption then refuses
        // it.
        if (rule->takes_value) {
            if (!glued.empty()) {
                value = glued;
            } else if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                // Steps the loop past the value so that it is not read again as an option or plain
                // word. `arg` and `name` still refer to the option's own word.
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

    // What the words without a dash are.
    const size_t most = form == kConvert || form == kReport || form == kArchiveShow ||
                                form == kArchiveExport
                            ? 1
                        : form == kArchiveAdd ? SIZE_MAX
                                              : 0;
    if (positional.size() > most) {
        error = "unexpected argument \"" + positional[most] + "\"";
        return false;
    }
    if (form == kConvert || form == kReport) {
        if (positional.empty()) {
            error = form == kConvert
                        ? "convert needs the file to convert"
                        : "report needs the download document or adhesion data file to report on";
            return false;
        }
        o.input = positional.front();
    } else if (form == kArchiveAdd) {
        if (positional.empty()) {
            error = "archive add needs the files to archive";
            return false;
        }
        o.files = positional;
    } else if (form == kArchiveShow || form == kArchiveExport) {
        // Export may go without an ID, because filters can choose its downloads instead; show has
        // no filters and must have one.
        if (positional.empty() && form == kArchiveShow) {
            error = "archive show needs the ID of a download (archive list shows them)";
            return false;
        }
        if (!positional.empty() && !ParseDownloadId(positional.front(), o, error)) return false;
    }
    return true;
}

}  // namespace

// Fills a local Options and copies it to `options` only on success, so a failed parse leaves the
// caller's value as it was. `archive_error` may be null.
bool ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error,
                      bool* archive_error) {
    Options o;
    if (archive_error) *archive_error = false;
    // -v/--verbose may come before the command, as a global option.
    size_t at = 0;
    // Only the exact spellings count here. The flag is set directly, without the option table, so
    // "-v list" is accepted although --verbose after list is not.
    while (at < args.size() && (args[at] == "-v" || args[at] == "--verbose")) {
        o.verbose = true;
        ++at;
    }
    if (at >= args.size()) {
        error = "no command given";
        return false;
    }
    const std::string& first = args[at];
    // Whatever follows a help or version word is not looked at.
    if (first == "--help" || first == "-h" || first == "help") {
        o.command = Command::Help;
        options = o;
        return true;
    }
    if (first == "--version" || first == "-V") {
        o.command = Command::Version;
        options = o;
        return true;
    }
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&](const auto& c) { return c.first == first; });
    if (found == kCommands.end()) {
        error = "unknown command \"" + first + "\"";
        return false;
    }
    o.command = found->second;
    ++at;
    if (o.command == Command::Archive) {
        // Set as soon as the command is known, so that a later failure can be told apart as one of
        // the archive's. It stays true when parsing succeeds, so it says something about an error
        // only when false is returned.
        if (archive_error) *archive_error = true;
        if (at < args.size() && (args[at] == "--help" || args[at] == "-h")) {
            o.archive_help = true;
            options = o;
            return true;
        }
        // Must come before the search below, which reads args[at].
        if (at >= args.size()) {
            error = "archive needs one of add, list, show, batches, export, check, upgrade";
            return false;
        }
        const auto action = std::find_if(kArchiveActions.begin(), kArchiveActions.end(),
                                         [&](const auto& a) { return a.first == args[at]; });
        if (action == kArchiveActions.end()) {
            error = "unknown archive command \"" + args[at] +
                    "\" (add, list, show, batches, export, check, upgrade)";
            return false;
        }
        o.archive_action = action->second;
        ++at;
    }
    if (!ParseOptions(args, at, o, error)) return false;
    // Help found among the options skips the checks below: "download --quiet --progress --help"
    // gives help, not an error.
    if (o.command == Command::Help || o.archive_help) {
        options = o;
        return true;
    }
    // These pair checks wait until the options have all been read, so the order they were typed in
    // does not matter. They can run for every command because an option that a command does not
    // take was refused earlier.
    if (o.serial && o.path) {
        error = "--serial and --path both choose the gauge: give one of them";
        return false;
    }
    if (o.quiet && o.progress) {
        error = "--quiet and --progress do not go together";
        return false;
    }
    if (o.json && o.csv) {
        error = "--json and --csv do not go together";
        return false;
    }
    if (o.command == Command::Report) {
        // Replacing the list loses nothing that was typed, since --format does not go with report.
        // The HTML report always comes first, and --pdf adds to it.
        o.formats = {OutputFormat::Report};
        if (o.pdf) o.formats.push_back(OutputFormat::Pdf);
    }
    // The default is filled in last, not at the start, because AddFormats only adds: with folders
    // already in the list, "-f csv" would give both.
    if (o.formats.empty()) o.formats.push_back(OutputFormat::Folders);
    options = o;
    return true;
}
// Builds the job from what ParseCommandLine stored, reading the job file first and then applying
// the --job fields in the order typed. The first failure ends it, and the partly filled job is
// dropped.
inspection::Result<inspection::Job> JobOf(const Options& options) {
    inspection::Job job;
    if (options.job_file) {
        if (inspection::Status read =
                inspection::ReadJobFile(platform::path_from_utf8(*options.job_file), job);
            !read) {
            inspection::Error error = std::move(read).error();
            // A wrong line is as much the input's fault as a file that cannot be read.
            error.kind = inspection::ErrorKind::InputFailed;
            return error;
        }
    }
    for (const std::string& field : options.job_fields) {
        // An error here keeps the kind it came with, unlike one from the job file, and only gains
        // the option's name in front.
        if (inspection::Status set = inspection::SetJobFieldFromText(job, field); !set) {
            inspection::Error error = std::move(set).error();
            error.message = "--job: " + error.message;
            return error;
        }
    }
    return job;
}

// A raw string, printed as it stands: line breaks and indents count, and a closing parenthesis
// followed directly by a double quote would end it early. A new option, default or exit status has
// to be entered here by hand.
std::string HelpText() {
    return R"(usage: ombrix list [--json]
       ombrix download [--serial S | --path P] [--stall-timeout S] [--busy-timeout S]
                       [--timeout S] [--progress] [--archive[=URL]] [RESULT OPTIONS]
       ombrix watch [--json] [--once] [--archive[=URL]] [download's options but S, P, -q]
       ombrix convert FILE [RESULT OPTIONS]
       ombrix report FILE [--pdf] [RESULT OPTIONS but --format]
       ombrix archive add|list|show|batches|export|check|upgrade ... (archive --help)
       ombrix --help | --version
RESULT OPTIONS: [--units metric|imperial] [--out DIR] [--format F]... [--quiet] [--rule R]...
       [--fail-on-verdict] [--job K=V]... [--job-file F] [--paper a4|letter]

  list             every attached gauge: kind, serial number, where it is attached (--json)
  download         download a gauge (--serial or --path may be left out when one is attached)
  watch            download each gauge as it is attached until Ctrl-C (--once; --json: events)
  convert          the same outputs from a saved download document or adhesion data file
  report           an HTML inspection report of such a file, DIR/NAME.html (--pdf: NAME.pdf too)
  -s, --serial S   the gauge with this serial number (or serial text, as list shows it)
  --path P         the gauge attached at P, as list shows it (of several with one serial)
  -u, --units U    metric (microns, deg C, MPa) or imperial (mils, deg F, psi); default metric,
                   but convert and report keep a document's own units unless U is given
  -o, --out DIR    where the new folder of results is made (default: here)
  -f, --format F   folders (as folderize makes them; the default), csv, json, xml (the
                   download doc.), report (report.html), pdf (report.pdf); repeat or use commas
  --stall-timeout S  give up when the gauge sends nothing for S seconds (default 15; 0: never)
  --busy-timeout S   give up when another download holds the gauges S seconds (default 60)
  --timeout S      give up when the transfer has not ended after S seconds (default 0: never)
  -q, --quiet      no progress or summary (--progress: progress off a terminal too; -v: logs)
  --rule R         judge by a rule too: NAME[:k=v,...] in the outputs' units, e.g.
                   iso19840:ndft=N,max=M, pull-off:min=5MPa (man page, docs/rules.md)
  --fail-on-verdict  exit with status 8 when a verdict fails or cannot be judged
  --job K=V        a job field for the report and JSON, e.g. client=NAME (--job-file: K = V lines)
  --paper P        the report's paper: a4 or letter (default: the locale's paper, else a4)

Each download or conversion makes one new folder in DIR, named after the gauge and the time
(or the file), and prints the path of everything in it. Ctrl-C cancels cleanly.

Exit status: 0 success, 1 transfer failed, 2 usage, 3 no such gauge, 4 gauge stopped answering,
5 output could not be written, 6 input could not be read, 7 gauges busy, 8 a verdict failed
(--fail-on-verdict), 9 a gauge cannot be opened or the simulator cannot be reached,
10 not finished within --timeout, 11 archive check found a fault, 130 cancelled.
)";
}

// The archive's own help, kept apart from HelpText. The raw string also lets the backslash in the
// Windows path stand without being doubled.
std::string ArchiveHelpText() {
    return R"(usage: ombrix archive add FILE... [--units metric|imperial] [--busy-timeout S] [--quiet]
       ombrix archive list [FILTERS] [--latest] [--json]
       ombrix archive show ID [--json]
       ombrix archive batches [FILTERS] [--latest] [--units metric|imperial] [--rule R]...
                      [--failed RULE] [--json | --csv]
       ombrix archive export ID | [FILTERS] [--latest] [--format F]... [--units U] [--out DIR]
                      [--rule R]... [--fail-on-verdict] [--quiet] [--job K=V]... [--job-file F]
                      [--paper a4|letter]
       ombrix archive check
       ombrix archive upgrade [--busy-timeout S]
       ombrix download ... --archive[=URL]
       (each takes --archive URL; FILTERS: [--gauge SN] [--since DATE] [--until DATE]
        [--downloaded-since DATE] [--downloaded-until DATE] [--coating TEXT])

The archive keeps every download once: its file byte for byte with its SHA-256, each batch
once (a batch that differs in anything is another), linked to every download that carried
it, and one row per reading value for SQL.

  add              archive saved download documents and adhesion data files; a file archived
                   before says so ("already archived as download N") and adds nothing
  list             one line per download, with the IDs of its batches
  show             one download and its batches
  batches          one line per batch, each once: gauge, time, coating, count, min, max,
                   mean, stddev of its first quantity, verdicts, the downloads that carried it
  export           what convert makes of each archived file, one folder archive-ID-NAME each;
                   --units as for convert (a data file: default the units it was archived in)
  check            every stored file against its SHA-256, every row against its file, the
                   database's own integrity (exit status 11: a fault)
  upgrade          bring an archive made by an older ombrix to this one's schema
  --gauge SN       the serial in the gauge's document or the one it gave over USB
  --since, --until DATE     the batches' own times: YYYY, YYYY-MM, YYYY-MM-DD or
                   YYYY-MM-DDTHH:MM[:SS], each taking in its whole period
  --downloaded-since, --downloaded-until DATE   the downloads' times (UTC; a file archived by
                   add: when it was archived)
  --coating TEXT   a part of the coating's name, in any case
  --latest         each gauge's newest download only
  --units U        batches: statistics in metric or imperial (default: each batch's own)
  --rule R         batches: judge the stored readings by this rule too (as download's --rule)
  --failed RULE    batches: only those that failed RULE (iso19840, pspc, pa2, dewpoint)
  --csv            batches as CSV (RFC 4180, CR LF)
  --busy-timeout S give up when another writer holds the archive S seconds (default 60; 0:
                   wait for ever); Ctrl-C cancels the wait
  --archive URL    a SQLite file (sqlite:PATH or a path) or a PostgreSQL database,
                   postgresql://USER@HOST/DB?sslmode=... (libpq's parameters; a password is
                   never printed). Default: OMBRIX_ARCHIVE, else archive.sqlite3 in the
                   user's data folder ($XDG_DATA_HOME/ombrix, or ~/.local/share/ombrix;
                   %LOCALAPPDATA%\ombrix on Windows). Reading commands never make one.
)";
}

// Gives two lines, the program's version and then the library's as major.minor.patch. The first
// piece is made a std::string because + does not join two string literals.
std::string VersionText() {
    // The library is linked in, so its version is the one its header was built with.
    return std::string("ombrix ") + OMBRIX_VERSION_TEXT + "\nOmbrixDll " +
           std::to_string(OMBRIX_VERSION_MAJOR) + "." + std::to_string(OMBRIX_VERSION_MINOR) + "." +
           std::to_string(OMBRIX_VERSION_PATCH) + "\n";
}

}  // namespace ombrix::cli
