#include "cli/archive_command.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "cli/command_interrupt.h"
#include "cli/exit_status.h"
#include "cli/results.h"
#include "cli/verdict_outcome.h"
#include "inspection/archive/archive_download.h"
#include "inspection/results/judging.h"
#include "inspection/results/load_input.h"
#include "inspection/results/result_names.h"
#include "inspection/results/write_results.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ombrix::cli {

#ifdef OMBRIX_HAVE_ARCHIVE
namespace {

namespace archive = inspection::archive;
using archive::Archive;
using inspection::Download;
using Json = nlohmann::ordered_json;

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

archive::ArchiveQuery QueryOf(const Options& o) {
    archive::ArchiveQuery query;
    query.gauge = o.gauge;
    query.since = o.since;
    query.until = o.until;
    query.coating = o.coating;
    query.download_id = o.download_id;
    return query;
}

int Add(const Options& o, std::ostream& out, std::ostream& err) {
    inspection::Result<std::unique_ptr<Archive>> archive = archive::OpenArchive(o.archive);
    if (!archive) return Fail(err, archive.error());
    const std::unique_ptr<CommandInterrupt> interrupt = CommandInterrupt::Install(err);
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");
    int status = kExitSuccess;
    for (const std::string& file : o.files) {
        if (interrupt->Cancelled()) return Fail(err, inspection::CancelledError());
        const std::filesystem::path path = platform::path_from_utf8(file);
        archive::DownloadSource source;
        std::string reason;
        if (!inspection::ReadFileBytes(path, source.bytes, reason)) {
            status = Fail(err, kExitInputFailed, "cannot read " + file + ": " + reason);
            continue;
        }
        source.is_document = inspection::LooksLikeDocument(path);
        source.name = platform::utf8_from_path(path.filename());
        source.user = archive::CurrentUserName();
        source.host = archive::CurrentHostName();
        const inspection::Result<Download> model =
            inspection::LoadModel(path, source.is_document, o.units.value_or(UnitSystem::Metric),
                                  {OutputFormat::Json}, true);
        if (!model) {
            status = Fail(err, kExitInputFailed, "cannot archive " + file + ": " + model.error().message);
            continue;
        }
        const inspection::Result<archive::AddResult> added =
            (*archive)->Add(*model, source, interrupt->Token());
        if (!added) {
            if (added.error().kind == inspection::ErrorKind::Cancelled) return Fail(err, added.error());
            status = Fail(err, kExitOutputFailed, "cannot archive " + file + ": " + added.error().message);
            continue;
        }
        out << file << ": " << archive::AddedWords(*model, *added) << "\n";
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

int List(const Options& o, std::ostream& out, std::ostream& err) {
    inspection::Result<std::unique_ptr<Archive>> archive = archive::OpenArchive(o.archive);
    if (!archive) return Fail(err, archive.error());
    archive::ArchiveQuery query = QueryOf(o);
    query.details = o.json;  // the table shows neither statistics nor links
    const inspection::Result<std::vector<archive::DownloadSummary>> downloads =
        (*archive)->List(query);
    if (!downloads) return Fail(err, downloads.error());
    if (o.json) {
        Json all = Json::array();
        for (const auto& d : *downloads) all.push_back(DownloadJson(d));
        out << Json{{"downloads", all}}.dump(2) << "\n";
        return kExitSuccess;
    }
    if (downloads->empty()) {
        err << "ombrix: the archive holds no download that matches\n";
        return kExitSuccess;
    }
    out << "ID      WHEN (UTC)            KIND        SERIAL          BATCHES\n";
    for (const auto& d : *downloads) {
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

int Show(const Options& o, std::ostream& out, std::ostream& err) {
    inspection::Result<std::unique_ptr<Archive>> archive = archive::OpenArchive(o.archive);
    if (!archive) return Fail(err, archive.error());
    const inspection::Result<std::vector<archive::DownloadSummary>> downloads =
        (*archive)->List(QueryOf(o));
    if (!downloads) return Fail(err, downloads.error());
    if (downloads->empty()) {
        return Fail(err, kExitInputFailed,
                    "the archive holds no download " + std::to_string(*o.download_id));
    }
    const auto& d = downloads->front();
    if (o.json) {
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
        safe = is_document ? inspection::kDocumentName : inspection::kDataFileName;
    }
    return safe;
}

int Export(const Options& o, std::ostream& out, std::ostream& err) {
    inspection::Result<std::unique_ptr<Archive>> archive = archive::OpenArchive(o.archive);
    if (!archive) return Fail(err, archive.error());
    const inspection::Result<std::vector<archive::DownloadSummary>> downloads =
        (*archive)->List(QueryOf(o));
    if (!downloads) return Fail(err, downloads.error());
    if (downloads->empty()) return Fail(err, kExitInputFailed, "no archived download matches");
    const inspection::Result<inspection::Job> job = JobOf(o);
    if (!job) return Fail(err, job.error());

    const std::unique_ptr<CommandInterrupt> interrupt = CommandInterrupt::Install(err);
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");
    const std::filesystem::path out_dir = platform::path_from_utf8(o.out);
    const bool judged = VerdictsWanted(o);
    int status = kExitSuccess;
    for (const auto& d : *downloads) {
        const inspection::Result<archive::StoredDocument> stored = (*archive)->Document(d.id);
        if (!stored) return Fail(err, stored.error());
        // The stored bytes under their own name, in a staging folder that is never published, so
        // that the writers read exactly what `convert` of the saved file reads.
        const std::string name = SafeName(stored->name, stored->is_document);
        inspection::Result<inspection::OutputStaging> source =
            inspection::OutputStaging::Create(out_dir, "archived");
        if (!source) return Fail(err, source.error());
        const std::filesystem::path input = source->folder() / platform::path_from_utf8(name);
        std::string reason;
        if (!platform::replace_file_contents(input, stored->bytes, &reason)) {
            return Fail(err, kExitOutputFailed, reason);
        }
        // A data file is converted in the asked units (else in those it was archived in); a
        // document keeps its own unless --units asks for others, as convert does.
        const UnitSystem units = o.units.value_or(
            stored->units == "imperial" ? UnitSystem::Imperial : UnitSystem::Metric);
        inspection::Result<Download> model =
            inspection::LoadModel(input, stored->is_document, units, o.formats, judged);
        if (!model) {
            return Fail(err, kExitInputFailed, "archived download " + std::to_string(d.id) +
                                                   " cannot be read: " + model.error().message);
        }
        const bool xml = std::find(o.formats.begin(), o.formats.end(), OutputFormat::Xml) !=
                         o.formats.end();
        if (!stored->is_document && xml) {
            return Fail(err, kExitUsage,
                        "--format xml is the download document of thickness and climate gauges; "
                        "archived download " + std::to_string(d.id) + " is an adhesion data file");
        }
        const std::optional<UnitSystem> shown =
            stored->is_document ? o.units : std::optional<UnitSystem>();
        for (const std::string& unfit : inspection::JudgeModel(*model, o.rules, judged, shown)) {
            err << "ombrix: warning: " << unfit << ", so it is not applied\n";
        }
        inspection::Result<inspection::OutputStaging> staging = inspection::OutputStaging::Create(
            out_dir, "archive-" + std::to_string(d.id) + "-" + inspection::ConversionName(input));
        if (!staging) return Fail(err, staging.error());
        interrupt->SetStaging(staging->folder());
        inspection::LoadedInput loaded{std::move(*model), input, stored->is_document, false};
        if (o.units) {
            if (inspection::Status converted = inspection::ConvertInputInto(
                    loaded, *o.units, o.formats, judged, staging->folder(), xml);
                !converted) {
                return Fail(err, converted.error());
            }
        }
        loaded.model.downloaded_at = stored->downloaded_at;
        loaded.model.job = *job;
        VerboseLog converter_log(o.verbose, err);
        inspection::ResultsPlan plan;
        plan.formats = o.formats;
        plan.log = converter_log.Sink();
        if (loaded.scratch) plan.scratch = loaded.file;
        plan.report.paper = o.paper;
        const inspection::Result<inspection::Published> made =
            inspection::WriteResults(loaded.model, loaded.file, plan, *staging, interrupt->Token());
        interrupt->SetStaging({});
        source->Discard();
        if (!made) return Fail(err, made.error());
        PrintMade(made->made, out);
        // The next downloads are exported all the same; the status tells what went missing.
        if (made->pdf_error) FailPdf(err, *made->pdf_error);
        int one = VerdictStatus(loaded.model, o, kExitSuccess, err);
        if (one == kExitSuccess && made->pdf_error) one = kExitOutputFailed;
        if (status == kExitSuccess) status = one;
    }
    return status;
}

int Check(const Options& o, std::ostream& out, std::ostream& err) {
    inspection::Result<std::unique_ptr<Archive>> archive = archive::OpenArchive(o.archive);
    if (!archive) return Fail(err, archive.error());
    const inspection::Result<archive::CheckReport> report = (*archive)->Check();
    if (!report) return Fail(err, report.error());
    for (const std::string& fault : report->faults) out << "fault: " << fault << "\n";
    out << "checked downloads " << report->downloads << ", batches " << report->batches
        << ", documents " << report->documents << ": "
        << (report->faults.empty() ? "no fault" : "faults " + std::to_string(report->faults.size()))
        << "\n";
    return report->faults.empty() ? kExitSuccess : kExitArchiveFaults;
}

}  // namespace
#endif

int ArchiveCommand(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.archive_help) {
        out << ArchiveHelpText();
        return kExitSuccess;
    }
#ifndef OMBRIX_HAVE_ARCHIVE
    return Fail(err, kExitUsage,
                "the archive is not built into this ombrix (it was built without SQLite and libpq)");
#else
    switch (o.archive_action) {
        case ArchiveAction::Add: return Add(o, out, err);
        case ArchiveAction::List: return List(o, out, err);
        case ArchiveAction::Show: return Show(o, out, err);
        case ArchiveAction::Export: return Export(o, out, err);
        case ArchiveAction::Check: return Check(o, out, err);
    }
    return kExitUsage;
#endif
}

}  // namespace ombrix::cli
