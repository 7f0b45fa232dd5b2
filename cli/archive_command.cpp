#include "cli/archive_command.h"

#include <algorithm>

#include "cli/exit_status.h"
#include "cli/results.h"

#ifdef OMBRIX_HAVE_ARCHIVE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "cli/archive/archive.h"
#include "cli/command_line.h"
#include "cli/conversion.h"
#include "cli/conversion_watch.h"
#include "cli/convert_command.h"
#include "cli/verdict_outcome.h"
#include "platform/files.h"
#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif
#endif

namespace ombrix::cli {

std::string ArchiveHelpText() {
    return R"(usage: ombrix archive add FILE... [--units metric|imperial] [--quiet]
       ombrix archive list [--gauge SN] [--since DATE] [--until DATE] [--coating TEXT] [--json]
       ombrix archive show ID [--json]
       ombrix archive export ID | [--gauge SN] [--since DATE] [--until DATE] [--coating TEXT]
                      [--format F]... [--out DIR] [--rule R]... [--fail-on-verdict] [--quiet]
       ombrix archive check
       ombrix download ... --archive[=URL]
       (each takes --archive URL)

The archive keeps every download once: its file byte for byte with its SHA-256, and each
batch once (gauge serial, batch name, batch time, readings), linked to every download that
carried it.

  add              archive saved download documents and adhesion data files
  list             one line per download, with the IDs of its batches; DATE is YYYY-MM-DD or
                   YYYY-MM-DDTHH:MM:SS (the batches' times), TEXT a part of the coating's name
  show             one download and its batches
  export           what convert makes of each archived file, one folder archive-ID-NAME each
  check            every stored file against its SHA-256, every link (exit status 11: a fault)
  --archive URL    a SQLite file (sqlite:PATH or a path) or a PostgreSQL database,
                   postgresql://USER@HOST/DB?sslmode=... (libpq's parameters; a password is
                   never printed). Default: OMBRIX_ARCHIVE, else archive.sqlite3 in the
                   user's data folder ($XDG_DATA_HOME/ombrix, or ~/.local/share/ombrix;
                   %LOCALAPPDATA%\ombrix on Windows)
)";
}

#ifndef OMBRIX_HAVE_ARCHIVE

namespace {
constexpr const char* kNotBuiltIn =
    "the archive is not built into this ombrix (it was built without SQLite and libpq)";
}

bool ArchiveBuiltIn() { return false; }

int ArchiveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        out << ArchiveHelpText();
        return kExitSuccess;
    }
    return Fail(err, kExitUsage, kNotBuiltIn);
}

int ArchiveDownloaded(const std::string&, const Download&, const std::filesystem::path&, bool,
                      bool, const std::function<bool()>&, std::ostream& err) {
    return Fail(err, kExitUsage, kNotBuiltIn);
}

#else

namespace {

using archive::Archive;
using archive::ArchiveQuery;
using Json = nlohmann::ordered_json;

struct ArchiveArgs {
    std::string sub;
    std::vector<std::string> positional;
    std::optional<std::string> url;
    ArchiveQuery query;
    bool json = false;
    bool quiet = false;
    std::optional<UnitSystem> units;
    std::vector<std::string> convert_args;  // export: what `convert` would take
};

struct SubRule {
    std::string_view sub;
    std::vector<std::string_view> options;  // those that take a value end in '='
    size_t most_positional;
};

const std::vector<SubRule>& SubRules() {
    static const std::vector<SubRule> rules{
        {"add", {"--units=", "--archive=", "--quiet"}, SIZE_MAX},
        {"list", {"--gauge=", "--since=", "--until=", "--coating=", "--json", "--archive="}, 0},
        {"show", {"--json", "--archive="}, 1},
        {"export",
         {"--gauge=", "--since=", "--until=", "--coating=", "--archive=", "--format=", "--out=",
          "--rule=", "--fail-on-verdict", "--quiet"},
         1},
        {"check", {"--archive="}, 0},
    };
    return rules;
}

bool ParseArchiveArgs(const std::vector<std::string>& args, ArchiveArgs& a, std::string& error) {
    if (args.empty()) {
        error = "archive needs one of add, list, show, export, check";
        return false;
    }
    a.sub = args.front();
    const auto rule = std::find_if(SubRules().begin(), SubRules().end(),
                                   [&](const SubRule& r) { return r.sub == a.sub; });
    if (rule == SubRules().end()) {
        error = "unknown archive command \"" + a.sub + "\" (add, list, show, export, check)";
        return false;
    }
    for (size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        // The short forms that convert knows.
        if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
            const char letter = arg[1];
            const std::string rest = arg.substr(2);
            if (letter == 'f') arg = "--format" + (rest.empty() ? "" : "=" + rest);
            else if (letter == 'o') arg = "--out" + (rest.empty() ? "" : "=" + rest);
            else if (letter == 'q' && rest.empty()) arg = "--quiet";
            else if (letter == 'u') arg = "--units" + (rest.empty() ? "" : "=" + rest);
        }
        if (arg.compare(0, 2, "--") != 0) {
            if (a.positional.size() >= rule->most_positional) {
                error = "unexpected argument \"" + arg + "\"";
                return false;
            }
            a.positional.push_back(arg);
            continue;
        }
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const auto option = std::find_if(rule->options.begin(), rule->options.end(),
                                         [&](std::string_view o) {
                                             return o == name || o == name + "=";
                                         });
        if (option == rule->options.end()) {
            error = name + " does not go with archive " + a.sub;
            return false;
        }
        const bool takes_value = option->back() == '=';
        std::string value;
        if (takes_value) {
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                error = name + " needs a value";
                return false;
            }
        } else if (eq != std::string::npos) {
            error = name + " takes no value";
            return false;
        }
        if (name == "--archive") {
            a.url = value;
        } else if (name == "--gauge") {
            a.query.gauge = value;
        } else if (name == "--since") {
            a.query.since = value;
        } else if (name == "--until") {
            a.query.until = value;
        } else if (name == "--coating") {
            a.query.coating = value;
        } else if (name == "--json") {
            a.json = true;
        } else if (name == "--units") {
            if (value != "metric" && value != "imperial") {
                error = "--units takes metric or imperial, not \"" + value + "\"";
                return false;
            }
            a.units = value == "metric" ? UnitSystem::Metric : UnitSystem::Imperial;
        } else if (name == "--quiet" && a.sub != "export") {
            a.quiet = true;
        } else {
            // export's output options mean what they mean for convert.
            a.convert_args.push_back(name);
            if (takes_value) a.convert_args.push_back(value);
        }
    }
    if (a.sub == "add" && a.positional.empty()) {
        error = "archive add needs the files to archive";
        return false;
    }
    if (a.sub == "show" && a.positional.empty()) {
        error = "archive show needs the ID of a download (archive list shows them)";
        return false;
    }
    for (const std::string& id : a.positional) {
        if (a.sub != "show" && a.sub != "export") break;
        char* end = nullptr;
        const long long value = std::strtoll(id.c_str(), &end, 10);
        if (id.empty() || *end != '\0' || value <= 0) {
            error = "\"" + id + "\" is not the ID of a download (archive list shows them)";
            return false;
        }
        a.query.download_id = value;
    }
    return true;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string UserName() {
    for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
        if (std::string user = Variable(name); !user.empty()) return user;
    }
#ifndef _WIN32
    // A service or a container may set none of them; the account database knows.
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
        return found->pw_name;
    }
#endif
    return "unknown";
}

std::string HostName() {
#ifdef _WIN32
    std::string host = Variable("COMPUTERNAME");
#else
    char buffer[256] = {};
    std::string host = gethostname(buffer, sizeof buffer - 1) == 0 ? buffer : "";
#endif
    return host.empty() ? "unknown" : host;
}

// "2024-03-05T14:07:09Z"
std::string UtcText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// "1-3,7": ids in ascending runs.
std::string IdRanges(const std::vector<int64_t>& ids) {
    std::string text;
    for (size_t i = 0; i < ids.size();) {
        size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
        if (!text.empty()) text += ',';
        text += std::to_string(ids[i]);
        if (j > i) text += "-" + std::to_string(ids[j]);
        i = j + 1;
    }
    return text;
}

std::unique_ptr<Archive> OpenArchive(const std::optional<std::string>& url, std::string& reason) {
    const std::optional<archive::ArchiveLocation> location =
        archive::ResolveArchiveLocation(url, reason);
    if (!location) return nullptr;
    return Archive::Open(*location, reason);
}

std::string AddedWords(const Download& model, const archive::AddResult& added) {
    const std::string id = "download " + std::to_string(added.download_id);
    if (model.family == GaugeFamily::Adhesion) {
        return id + " (" + std::to_string(model.tests.size()) + " tests)";
    }
    return id + " (" + std::to_string(added.batches_stored) + " batches new, " +
           std::to_string(added.batches_linked) + " already archived)";
}

int Add(const ArchiveArgs& a, std::ostream& out, std::ostream& err) {
    std::string reason;
    const std::unique_ptr<Archive> archive = OpenArchive(a.url, reason);
    if (!archive) return Fail(err, kExitInputFailed, reason);
    const std::unique_ptr<platform::InterruptWatch> interrupt = platform::InterruptWatch::install();
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");
    const auto cancelled = [&] { return interrupt->requested().is_set(); };
    int status = kExitSuccess;
    for (const std::string& file : a.positional) {
        if (cancelled()) {
            err << "cancelled\n";
            return kExitCancelled;
        }
        const std::filesystem::path path = platform::path_from_utf8(file);
        archive::DownloadSource source;
        if (!ReadFileBytes(path, source.bytes, reason)) {
            status = Fail(err, kExitInputFailed, "cannot read " + file + ": " + reason);
            continue;
        }
        source.is_document = LooksLikeDocument(path);
        source.name = platform::utf8_from_path(path.filename());
        source.user = UserName();
        source.host = HostName();
        const std::optional<Download> model =
            LoadModel(path, source.is_document, a.units.value_or(UnitSystem::Metric),
                      {OutputFormat::Json}, reason, true);
        if (!model) {
            status = Fail(err, kExitInputFailed, "cannot archive " + file + ": " + reason);
            continue;
        }
        archive::AddResult added;
        if (!archive->Add(*model, source, added, reason, cancelled)) {
            if (cancelled()) {
                err << "cancelled\n";
                return kExitCancelled;
            }
            status = Fail(err, kExitOutputFailed, "cannot archive " + file + ": " + reason);
            continue;
        }
        out << file << ": " << AddedWords(*model, added) << "\n";
    }
    return status;
}

Json BatchJson(const archive::BatchSummary& b) {
    Json statistics = Json::parse(b.statistics, nullptr, false);
    if (statistics.is_discarded()) statistics = Json::array();
    return Json{{"id", b.id},
                {"name", b.name},
                {"time", b.time ? Json(*b.time) : Json(nullptr)},
                {"probe", b.probe ? Json(*b.probe) : Json(nullptr)},
                {"coating", b.coating ? Json(*b.coating) : Json(nullptr)},
                {"substrate", b.substrate ? Json(*b.substrate) : Json(nullptr)},
                {"readings", b.readings},
                {"statistics", statistics},
                {"downloads", b.downloads}};
}

Json DownloadJson(const archive::DownloadSummary& d) {
    Json batches = Json::array();
    for (const auto& b : d.batches) batches.push_back(BatchJson(b));
    return Json{{"id", d.id},
                {"family", d.family},
                {"kind", d.kind},
                {"model", d.model ? Json(*d.model) : Json(nullptr)},
                {"serial", d.serial},
                {"firmware", d.firmware ? Json(*d.firmware) : Json(nullptr)},
                {"downloaded_at", d.downloaded_at ? Json(UtcText(*d.downloaded_at)) : Json(nullptr)},
                {"archived_at", UtcText(d.archived_at)},
                {"units", d.units},
                {"source", d.source_name},
                {"sha256", d.sha256},
                {"size", d.size},
                {"archived_by", d.user},
                {"host", d.host},
                {"tests", d.tests},
                {"batches", batches}};
}

int List(const ArchiveArgs& a, std::ostream& out, std::ostream& err) {
    std::string reason;
    const std::unique_ptr<Archive> archive = OpenArchive(a.url, reason);
    if (!archive) return Fail(err, kExitInputFailed, reason);
    std::vector<archive::DownloadSummary> downloads;
    ArchiveQuery query = a.query;
    query.details = a.json;  // the table shows neither statistics nor links
    if (!archive->List(query, downloads, reason)) return Fail(err, kExitInputFailed, reason);
    if (a.json) {
        Json all = Json::array();
        for (const auto& d : downloads) all.push_back(DownloadJson(d));
        out << Json{{"downloads", all}}.dump(2) << "\n";
        return kExitSuccess;
    }
    if (downloads.empty()) {
        err << "ombrix: the archive holds no download that matches\n";
        return kExitSuccess;
    }
    out << "ID      WHEN (UTC)            KIND        SERIAL          BATCHES\n";
    for (const auto& d : downloads) {
        std::vector<int64_t> ids;
        for (const auto& b : d.batches) ids.push_back(b.id);
        std::string batches = d.family == "adhesion" ? std::to_string(d.tests) + " tests"
                                                     : IdRanges(ids);
        char line[160];
        std::snprintf(line, sizeof line, "%-7s %-21s %-11s %-15s ", std::to_string(d.id).c_str(),
                      UtcText(d.downloaded_at.value_or(d.archived_at)).c_str(), d.kind.c_str(),
                      d.serial.c_str());
        out << line << (batches.empty() ? "-" : batches) << "\n";
    }
    return kExitSuccess;
}

int Show(const ArchiveArgs& a, std::ostream& out, std::ostream& err) {
    std::string reason;
    const std::unique_ptr<Archive> archive = OpenArchive(a.url, reason);
    if (!archive) return Fail(err, kExitInputFailed, reason);
    std::vector<archive::DownloadSummary> downloads;
    if (!archive->List(a.query, downloads, reason)) return Fail(err, kExitInputFailed, reason);
    if (downloads.empty()) {
        return Fail(err, kExitInputFailed,
                    "the archive holds no download " + std::to_string(*a.query.download_id));
    }
    const auto& d = downloads.front();
    if (a.json) {
        out << DownloadJson(d).dump(2) << "\n";
        return kExitSuccess;
    }
    out << "download " << d.id << "\n"
        << "  gauge       " << d.kind << " " << d.serial;
    if (d.model) out << ", model " << *d.model;
    if (d.firmware) out << ", firmware " << *d.firmware;
    out << "\n";
    if (d.downloaded_at) out << "  downloaded  " << UtcText(*d.downloaded_at) << "\n";
    out << "  archived    " << UtcText(d.archived_at) << " by " << d.user << " on " << d.host
        << "\n"
        << "  units       " << d.units << "\n"
        << "  file        " << d.source_name << ", " << d.size << " bytes, SHA-256 " << d.sha256
        << "\n";
    if (d.family == "adhesion") out << "  tests       " << d.tests << "\n";
    for (const auto& b : d.batches) {
        out << "  batch " << b.id << "  " << (b.name.empty() ? "(no name)" : b.name) << "  "
            << b.time.value_or("(no time)") << "  " << b.readings << " readings";
        if (b.coating) out << "  coating " << *b.coating;
        if (b.substrate) out << "  substrate " << *b.substrate;
        if (b.probe) out << "  probe " << *b.probe;
        std::vector<int64_t> others;
        for (const int64_t id : b.downloads) {
            if (id != d.id) others.push_back(id);
        }
        if (!others.empty()) out << "  (also in downloads " << IdRanges(others) << ")";
        out << "\n";
    }
    return kExitSuccess;
}

// A stored file's name as a plain name: its last part, never a path, never hidden.
std::string SafeName(const std::string& name, bool is_document) {
    std::string safe = name.substr(name.find_last_of("/\\") == std::string::npos
                                       ? 0
                                       : name.find_last_of("/\\") + 1);
    if (safe.empty() || safe.front() == '.') {
        safe = is_document ? kDocumentName : kDataFileName;
    }
    return safe;
}

int Export(const ArchiveArgs& a, std::ostream& out, std::ostream& err) {
    // The output options are convert's: parsed as a convert command line, they mean the same.
    std::vector<std::string> convert{"convert", "archived"};
    convert.insert(convert.end(), a.convert_args.begin(), a.convert_args.end());
    Options options;
    std::string reason;
    if (!ParseCommandLine(convert, options, reason)) return Fail(err, kExitUsage, reason);
    const std::unique_ptr<Archive> archive = OpenArchive(a.url, reason);
    if (!archive) return Fail(err, kExitInputFailed, reason);
    std::vector<archive::DownloadSummary> downloads;
    if (!archive->List(a.query, downloads, reason)) return Fail(err, kExitInputFailed, reason);
    if (downloads.empty()) return Fail(err, kExitInputFailed, "no archived download matches");

    const std::unique_ptr<platform::InterruptWatch> interrupt = platform::InterruptWatch::install();
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");
    const std::filesystem::path out_dir = platform::path_from_utf8(options.out);
    int status = kExitSuccess;
    for (const auto& d : downloads) {
        archive::StoredDocument stored;
        if (!archive->Document(d.id, stored, reason)) return Fail(err, kExitInputFailed, reason);
        // The stored bytes under their own name, in a staging folder that is never published, so
        // that the writers read exactly what `convert` of the saved file reads.
        const std::string name = SafeName(stored.name, stored.is_document);
        std::optional<OutputStaging> source = OutputStaging::Create(out_dir, "archived", reason);
        if (!source) return Fail(err, kExitOutputFailed, reason);
        const std::filesystem::path input = source->folder() / platform::path_from_utf8(name);
        if (!platform::replace_file_contents(input, stored.bytes, &reason)) {
            return Fail(err, kExitOutputFailed, reason);
        }
        const UnitSystem units = stored.units == "imperial" ? UnitSystem::Imperial : UnitSystem::Metric;
        std::optional<Download> model =
            LoadModel(input, stored.is_document, units, options.formats, reason,
                      VerdictsWanted(options));
        if (!model) {
            return Fail(err, kExitInputFailed,
                        "archived download " + std::to_string(d.id) + " cannot be read: " + reason);
        }
        if (!stored.is_document && std::find(options.formats.begin(), options.formats.end(),
                                             OutputFormat::Xml) != options.formats.end()) {
            return Fail(err, kExitUsage,
                        "--format xml is the download document of thickness and climate gauges; "
                        "archived download " + std::to_string(d.id) + " is an adhesion data file");
        }
        for (const std::string& unfit : JudgeModel(*model, options)) {
            err << "ombrix: warning: " << unfit << ", so it is not applied\n";
        }
        model->downloaded_at = stored.downloaded_at;
        std::optional<OutputStaging> staging = OutputStaging::Create(
            out_dir, "archive-" + std::to_string(d.id) + "-" + ConversionName(input), reason);
        if (!staging) return Fail(err, kExitOutputFailed, reason);
        const ConversionWatch watch(*interrupt, staging->folder(), err);
        if (!WriteFormats(*model, input, options.formats, staging->folder(), reason,
                          watch.Check())) {
            if (watch.Cancelled()) return Cancelled(*staging, err);
            staging->Discard();
            return Fail(err, kExitOutputFailed, reason);
        }
        source->Discard();
        const int one = VerdictStatus(*model, options, PublishResults(*staging, *interrupt, out, err),
                                      err);
        if (one == kExitCancelled) return one;
        if (status == kExitSuccess) status = one;
    }
    return status;
}

int Check(const ArchiveArgs& a, std::ostream& out, std::ostream& err) {
    std::string reason;
    const std::unique_ptr<Archive> archive = OpenArchive(a.url, reason);
    if (!archive) return Fail(err, kExitInputFailed, reason);
    archive::CheckReport report;
    if (!archive->Check(report, reason)) return Fail(err, kExitInputFailed, reason);
    for (const std::string& fault : report.faults) out << "fault: " << fault << "\n";
    out << "checked downloads " << report.downloads << ", batches " << report.batches
        << ", documents " << report.documents << ": "
        << (report.faults.empty() ? "no fault" : "faults " + std::to_string(report.faults.size()))
        << "\n";
    return report.faults.empty() ? kExitSuccess : kExitArchiveFaults;
}

}  // namespace

bool ArchiveBuiltIn() { return true; }

int ArchiveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (std::find_if(args.begin(), args.end(), [](const std::string& arg) {
            return arg == "--help" || arg == "-h";
        }) != args.end()) {
        out << ArchiveHelpText();
        return kExitSuccess;
    }
    ArchiveArgs a;
    std::string error;
    if (!ParseArchiveArgs(args, a, error)) {
        err << "ombrix: " << error << "\n(ombrix archive --help tells how to use it)\n";
        return kExitUsage;
    }
    if (a.sub == "add") return Add(a, out, err);
    if (a.sub == "list") return List(a, out, err);
    if (a.sub == "show") return Show(a, out, err);
    if (a.sub == "export") return Export(a, out, err);
    return Check(a, out, err);
}

int ArchiveDownloaded(const std::string& url, const Download& model,
                      const std::filesystem::path& file, bool is_document, bool quiet,
                      const std::function<bool()>& cancelled, std::ostream& err) {
    std::string reason;
    archive::DownloadSource source{platform::utf8_from_path(file.filename()), {}, is_document,
                                   UserName(), HostName()};
    if (!ReadFileBytes(file, source.bytes, reason)) {
        return Fail(err, kExitOutputFailed,
                    "cannot archive the download: " + platform::utf8_from_path(file) + " " + reason);
    }
    const std::unique_ptr<Archive> archive = OpenArchive(url, reason);
    if (!archive) return Fail(err, kExitOutputFailed, "cannot archive the download: " + reason);
    archive::AddResult added;
    if (!archive->Add(model, source, added, reason, cancelled)) {
        if (cancelled && cancelled()) return kExitCancelled;
        return Fail(err, kExitOutputFailed, "cannot archive the download: " + reason);
    }
    if (!quiet) err << "archived as " << AddedWords(model, added) << "\n";
    return kExitSuccess;
}

#endif

}  // namespace ombrix::cli
