/*
 * Runs the archive subcommands: ArchiveCommand chooses one function by the action in the options,
 * and that function works on the archive named in o.archive. Results go to out, warnings and
 * errors to err, and the returned int is the exit status. The listing commands and Export open the
 * archive through OpenForReading and select rows with the filter QueryOf makes; Add and Upgrade
 * open it for writing. Work that can take long gets the token of a CommandInterrupt, so that
 * Ctrl-C can end it. In a build without OMBRIX_HAVE_ARCHIVE only the help and a usage error are
 * left.
 */
#include "cli/archive_command.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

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

#ifdef OMBRIX_HAVE_ARCHIVE
#include "inspection/archive/archive_formats.h"
#include "inspection/export/download_time.h"
#endif

namespace ombrix::cli {

#ifdef OMBRIX_HAVE_ARCHIVE
namespace {

namespace archive = inspection::archive;
using archive::Archive;
using inspection::Download;

// A text from a gauge as a terminal may show it: control characters (an escape sequence, a bell)
// written as \xNN, never passed on.
std::string Shown(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        // Through unsigned char, because where char is signed a byte such as 0xC3 would be
        // negative, pass the c < 0x20 test below and index kHex out of bounds.
        const auto c = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F (C2 80 to C2 9F) are control characters too.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            const auto d = static_cast<unsigned char>(text[++i]);
            shown += std::string("\\u00") + kHex[d >> 4] + kHex[d & 15];
        } else if (c < 0x20 || c == 0x7F) {
            // An escape character, 0x1B, comes out as \x1b. Tabs and newlines are written this way
            // too, so a name cannot break a table row in two.
            shown += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        } else {
            // Everything else passes byte by byte, so other UTF-8 sequences arrive whole.
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// Needed for overload resolution: a std::string converts equally well to string_view and to
// optional<string>, so without this exact match a call with a plain string would be ambiguous.
std::string Shown(const std::string& text) { return Shown(std::string_view(text)); }

// Only an absent text becomes none; a text that is present but empty stays empty.
std::string Shown(const std::optional<std::string>& text, std::string_view none = "-") {
    return text ? Shown(std::string_view(*text)) : std::string(none);
}

// Prefers time.time, then falls back to time.text. Only the fallback is escaped by Shown.
std::string TimeShown(const archive::StoredTime& time) {
    return time.time ? *time.time : time.text ? Shown(*time.text) : "(no time)";
}

// "1-3,7": ids in ascending runs.
std::string IdRanges(const std::vector<int64_t>& ids) {
    // For 1, 2, 3, 7 the first pass moves j from 0 to 2 and writes "1-3"; the next starts at i =
    // 3, finds no successor and writes ",7". Ids are not sorted here: 3, 1, 2 gives "3,1-2", and a
    // repeated id starts a new run. No ids give an empty text.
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

// Copies only what selects rows. Units, rules and the failed filter travel separately in
// BatchesOptions, and query.details keeps its default unless the caller sets it, as List and
// Export do.
archive::ArchiveQuery QueryOf(const Options& o) {
    archive::ArchiveQuery query;
    query.gauge = o.gauge;
    query.since = o.since;
    query.until = o.until;
    query.downloaded_since = o.downloaded_since;
    query.downloaded_until = o.downloaded_until;
    query.coating = o.coating;
    query.download_id = o.download_id;
    query.latest = o.latest;
    return query;
}

// The archive opened as a reading command opens it: never made, never changed.
inspection::Result<std::unique_ptr<Archive>> OpenForReading(const Options& o) {
    archive::ArchiveOptions reading;
    reading.access = archive::ArchiveAccess::Read;
    // Filled by OpenArchive beside the error, so that the reason for a failed open can be told
    // apart without reading the message.
    archive::OpenProblem problem = archive::OpenProblem::None;
    inspection::Result<std::unique_ptr<Archive>> opened =
        archive::OpenArchive(o.archive, reading, &problem);
    // Only an older schema gets the hint, since that is the one problem the upgrade command is
    // there for. The error is moved out of opened to extend its message; every other outcome is
    // passed on as it came.
    if (!opened && problem == archive::OpenProblem::OlderSchema) {
        inspection::Error error = std::move(opened).error();
        error.message += " (ombrix archive upgrade does it now)";
        return error;
    }
    return opened;
}

// Archives the files one by one. A file that cannot be read or added is reported and the next one
// is tried; only a cancellation or a busy archive ends the loop early. The status is that of the
// last failure, and a later success does not reset it: with the first of three files unreadable,
// the other two are still tried and the command returns kExitInputFailed.
int Add(const Options& o, std::ostream& out, std::ostream& err) {
    // Ctrl-C is watched from the start: a writer may wait for another before it writes.
    const std::unique_ptr<CommandInterrupt> interrupt = CommandInterrupt::Install(err);
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");
    archive::ArchiveOptions writing;
    writing.busy_timeout_s = o.busy_timeout_s;
    writing.cancel = interrupt->Token();
    // The callback keeps references to err and o, which outlive the archive opened below. The
    // limit is cut to whole seconds, so 2.5 is shown as 2 s, and a timeout of zero or less is
    // announced without a limit.
    writing.waiting = [&err, &o] {
        err << "ombrix: another writer holds the archive; waiting"
            << (o.busy_timeout_s > 0 ? " up to " + std::to_string(static_cast<int>(o.busy_timeout_s)) + " s"
                                     : std::string())
            << " (Ctrl-C cancels)\n";
        // Flushed at once, because a notice left in a buffer would appear only after the wait it
        // explains.
        err.flush();
    };
    inspection::Result<std::unique_ptr<Archive>> archive = archive::OpenArchive(o.archive, writing);
    if (!archive) {
        // After Ctrl-C the open may fail with some other error; the user is told of the
        // cancellation instead.
        return Fail(err, interrupt->Cancelled() ? inspection::CancelledError() : archive.error());
    }
    int status = kExitSuccess;
    for (const std::string& file : o.files) {
        // Looked at between files as well, so a Ctrl-C that arrives while one file is being
        // finished stops the command before the next is read.
        if (interrupt->Cancelled()) return Fail(err, inspection::CancelledError());
        const std::filesystem::path path = platform::path_from_utf8(file);
        inspection::Result<archive::ArchivableFile> read = archive::ReadArchivableFile(path, o.units);
        if (!read) {
            status = Fail(err, kExitInputFailed, "cannot archive " + read.error().message);
            continue;
        }
        // A result folder's document keeps the time of its download beside it.
        read->model.downloaded_at = inspection::DownloadTimeRecordedFor(path);
        const inspection::Result<archive::AddResult> added =
            (*archive)->Add(read->model, read->source, interrupt->Token());
        if (!added) {
            const inspection::ErrorKind kind = added.error().kind;
            // A cancellation is not the fault of this file, so it is returned without the "cannot
            // archive" prefix and without trying the rest.
            if (kind == inspection::ErrorKind::Cancelled) return Fail(err, added.error());
            status = Fail(err, inspection::Error(kind, "cannot archive " + file + ": " +
                                                           added.error().message));
            // The remaining files would face the same other writer, possibly after a full wait
            // each, so a busy archive ends the command here.
            if (kind == inspection::ErrorKind::Busy) return status;
            continue;
        }
        out << file << ": " << archive::AddedWords(read->model, *added) << "\n";
    }
    return status;
}

int List(const Options& o, std::ostream& out, std::ostream& err) {
    inspection::Result<std::unique_ptr<Archive>> archive = OpenForReading(o);
    if (!archive) return Fail(err, archive.error());
    archive::ArchiveQuery query = QueryOf(o);
    query.details = o.json;  // the table shows neither statistics nor links
    const inspection::Result<std::vector<archive::DownloadSummary>> downloads =
        (*archive)->List(query);
    if (!downloads) return Fail(err, downloads.error());
    // JSON is written before the test for an empty result, so a script gets a listing on out even
    // when nothing matched.
    if (o.json) {
        out << archive::ListingJson(*downloads);
        return kExitSuccess;
    }
    if (downloads->empty()) {
        // No match is not a failure here: the notice goes to err, out stays empty and the status
        // is success. Export treats the same case as an error.
        err << "ombrix: the archive holds no download that matches\n";
        return kExitSuccess;
    }
    out << "ID      WHEN (UTC)            KIND        SERIAL          BATCHES\n";
    for (const auto& d : *downloads) {
        std::vector<int64_t> ids;
        for (const auto& b : d.batches) ids.push_back(b.id);
        // An adhesion download is described by its number of tests, any other by the ids of its
        // batches.
        const std::string batches = d.family == "adhesion" ? std::to_string(d.test_count) + " tests"
                                                           : IdRanges(ids);
        char line[160];
        // Downloads without a known download time show the time they were archived. snprintf cuts
        // the fixed columns at 159 bytes instead of overrunning line; the batch list can grow
        // without limit and is therefore streamed after it. The temporary strings behind the
        // c_str() calls live until the call has returned.
        std::snprintf(line, sizeof line, "%-7s %-21s %-11s %-15s ", std::to_string(d.id).c_str(),
                      inspection::UtcTimeText(d.downloaded_at.value_or(d.archived_at)).c_str(),
                      Shown(d.kind).c_str(), Shown(d.serial).c_str());
        out << line << (batches.empty() ? "-" : batches) << "\n";
    }
    return kExitSuccess;
}

// Prints one download in full. o.download_id must be set before this is called: it selects the
// row, and the message for an empty result dereferences it without a test.
int Show(const Options& o, std::ostream& out, std::ostream& err) {
    inspection::Result<std::unique_ptr<Archive>> archive = OpenForReading(o);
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
        out << archive::DownloadJson(d);
        return kExitSuccess;
    }
    out << "download " << d.id << "\n"
        << "  gauge       " << Shown(d.kind) << " " << Shown(d.serial);
    // The USB serial appears only when it differs from the gauge's own, so the usual case is not
    // printed twice.
    if (d.usb_serial && *d.usb_serial != d.serial) out << " (USB " << Shown(*d.usb_serial) << ")";
    if (d.model) out << ", model " << Shown(*d.model);
    if (d.firmware) out << ", firmware " << Shown(*d.firmware);
    out << "\n";
    if (d.downloaded_at) out << "  downloaded  " << inspection::UtcTimeText(*d.downloaded_at) << "\n";
    out << "  archived    " << inspection::UtcTimeText(d.archived_at) << " by " << Shown(d.user)
        << " on " << Shown(d.host) << "\n"
        << "  units       " << d.units << "\n"
        << "  file        " << Shown(d.source_name) << ", " << d.size << " bytes, SHA-256 "
        << d.sha256 << "\n";
    if (d.family == "adhesion") out << "  tests       " << d.test_count << "\n";
    for (const auto& b : d.batches) {
        out << "  batch " << b.id << "  " << (b.name.empty() ? "(no name)" : Shown(b.name)) << "  "
            << TimeShown(b.time) << "  " << b.reading_count << " readings";
        if (b.coating) out << "  coating " << Shown(*b.coating);
        if (b.substrate) out << "  substrate " << Shown(*b.substrate);
        if (b.probe_type) out << "  probe " << Shown(*b.probe_type);
        for (const archive::VerdictRow& v : b.verdicts) {
            out << "  " << v.rule << " " << archive::VerdictWord(v.passed);
        }
        std::vector<int64_t> others;
        // b.downloads may include the download being shown, which is left out. For download 5 and
        // a batch held by 3, 4 and 5 the line ends "(also in downloads 3-4)"; a batch held by 5
        // alone gets no such note.
        for (const int64_t id : b.downloads) {
            if (id != d.id) others.push_back(id);
        }
        if (!others.empty()) out << "  (also in downloads " << IdRanges(others) << ")";
        out << "\n";
    }
    return kExitSuccess;
}

// Lists batches with their statistics and verdicts as JSON, CSV or a table. JSON wins when both
// o.json and o.csv are set, and both are written even for an empty result.
int Batches(const Options& o, std::ostream& out, std::ostream& err) {
    inspection::Result<std::unique_ptr<Archive>> archive = OpenForReading(o);
    if (!archive) return Fail(err, archive.error());
    archive::BatchesOptions options;
    options.units = o.units;
    options.rules = o.rules;
    options.failed = o.failed;
    const inspection::Result<archive::BatchesResult> found = (*archive)->Batches(QueryOf(o), options);
    if (!found) return Fail(err, found.error());
    // Rules that could not be applied are reported on err before any output, so that JSON or CSV
    // on out stays parseable.
    for (const std::string& unfit : found->unfit) {
        err << "ombrix: warning: " << unfit << ", so it is not applied\n";
    }
    if (o.json) {
        out << archive::BatchesJson(found->batches, o.units);
        return kExitSuccess;
    }
    if (o.csv) {
        out << archive::BatchesCsv(found->batches);
        return kExitSuccess;
    }
    if (found->batches.empty()) {
        err << "ombrix: the archive holds no batch that matches\n";
        return kExitSuccess;
    }
    // A missing statistic is shown as "-", which keeps it apart from a measured 0. This is also
    // why the number columns below are formatted as strings.
    const auto number = [](const std::optional<double>& value) {
        return value ? archive::ShortestNumber(*value) : std::string("-");
    };
    out << "ID     GAUGE      SERIAL      BATCH         TIME                 COATING"
           "               N      MIN      MAX     MEAN   STDDEV UNIT  VERDICTS\n";
    for (const archive::BatchLine& b : found->batches) {
        std::string verdicts;
        for (const archive::VerdictRow& v : b.verdicts) {
            verdicts += (verdicts.empty() ? "" : ", ") + v.rule + " " + archive::VerdictWord(v.passed);
        }
        char line[400];
        // The columns are cut at 399 bytes at most, while the verdicts, one per rule, are appended
        // through the stream. The widths are minimums counted in bytes, so a longer or non-ASCII
        // name shifts the columns after it.
        std::snprintf(line, sizeof line, "%-6s %-10s %-11s %-13s %-20s %-20s %3s %8s %8s %8s %8s %-5s ",
                      std::to_string(b.id).c_str(), Shown(b.kind).c_str(), Shown(b.serial).c_str(),
                      Shown(b.name).c_str(), TimeShown(b.time).c_str(), Shown(b.coating).c_str(),
                      number(b.count).c_str(), number(b.min).c_str(), number(b.max).c_str(),
                      number(b.mean).c_str(), number(b.stddev).c_str(), b.unit.c_str());
        out << line << (verdicts.empty() ? "-" : verdicts) << "\n";
    }
    return kExitSuccess;
}

// Turns each matching download back into result files: its stored bytes are written to a temporary
// source folder, loaded as a model, judged, converted if units were asked for, and written into a
// second staging folder by WriteResults. An error in any of these steps ends the whole command,
// while results made for earlier downloads stay. Only a failed PDF or a verdict lets the loop go
// on.
int Export(const Options& o, std::ostream& out, std::ostream& err) {
    inspection::Result<std::unique_ptr<Archive>> archive = OpenForReading(o);
    if (!archive) return Fail(err, archive.error());
    archive::ArchiveQuery query = QueryOf(o);
    // The loop uses nothing but the ids; everything else is fetched again per download by
    // Document.
    query.details = false;
    const inspection::Result<std::vector<archive::DownloadSummary>> downloads =
        (*archive)->List(query);
    if (!downloads) return Fail(err, downloads.error());
    if (downloads->empty()) return Fail(err, kExitInputFailed, "no archived download matches");
    // Settled before the loop, so a job that cannot be built fails before anything is written to
    // the output folder.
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
        const std::string name = archive::SafeStoredName(stored->name, stored->is_document);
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
        // The units passed here are the asked ones, or else the stored ones, where any text but
        // "imperial" counts as metric.
        inspection::Result<Download> model =
            inspection::LoadModel(input, stored->is_document, units, o.formats, judged);
        if (!model) {
            return Fail(err, kExitInputFailed, "archived download " + std::to_string(d.id) +
                                                   " cannot be read: " + model.error().message);
        }
        const bool xml = std::find(o.formats.begin(), o.formats.end(), OutputFormat::Xml) !=
                         o.formats.end();
        // This is known only once a download has been fetched, so in a mixed selection the
        // documents that come before the first adhesion file have already been exported.
        if (!stored->is_document && xml) {
            return Fail(err, kExitUsage,
                        "--format xml is the download document of thickness and climate gauges; "
                        "archived download " + std::to_string(d.id) + " is an adhesion data file");
        }
        // Empty for a data file, which was already loaded in the asked units; a document still
        // carries its own units at this point, so the asked ones are handed to JudgeModel.
        const std::optional<UnitSystem> shown =
            stored->is_document ? o.units : std::optional<UnitSystem>();
        for (const std::string& unfit : inspection::JudgeModel(*model, o.rules, judged, shown)) {
            err << "ombrix: warning: " << unfit << ", so it is not applied\n";
        }
        // The id in the name keeps apart two downloads whose stored files have the same name.
        inspection::Result<inspection::OutputStaging> staging = inspection::OutputStaging::Create(
            out_dir, "archive-" + std::to_string(d.id) + "-" + inspection::ConversionName(input));
        if (!staging) return Fail(err, staging.error());
        // The interrupt is told of this folder before anything is written into it, and forgets it
        // again once WriteResults has returned.
        interrupt->SetStaging(staging->folder());
        // The model is moved into loaded, so from here on only loaded.model may be used.
        inspection::LoadedInput loaded{std::move(*model), input, stored->is_document, false};
        if (o.units) {
            if (inspection::Status converted = inspection::ConvertInputInto(
                    loaded, *o.units, o.formats, judged, staging->folder(), xml);
                !converted) {
                return Fail(err, converted.error());
            }
        }
        // Set after the conversion step, so that the archived download time and the job from the
        // options stand in the model whatever that step did to it.
        loaded.model.downloaded_at = stored->downloaded_at;
        loaded.model.job = *job;
        // Declared before plan and so destroyed after it, because plan.log holds the sink made
        // from this object.
        VerboseLog converter_log(o.verbose, err);
        inspection::ResultsPlan plan;
        plan.formats = o.formats;
        plan.log = converter_log.Sink();
        if (loaded.scratch) plan.scratch = loaded.file;
        plan.report.paper = o.paper;
        const inspection::Result<inspection::Published> made =
            inspection::WriteResults(loaded.model, loaded.file, plan, *staging, interrupt->Token());
        // This and the Discard come before the test of made, so that a failed write also clears
        // the interrupt and drops the copy of the input.
        interrupt->SetStaging({});
        source->Discard();
        if (!made) return Fail(err, made.error());
        PrintMade(made->made, out);
        // The next downloads are exported all the same; the status tells what went missing.
        if (made->pdf_error) FailPdf(err, *made->pdf_error);
        // The verdict decides this download's status, and a failed PDF counts only when the
        // verdict left it at success. Across downloads the first status other than success is
        // kept: success, then a failed verdict, then a failed PDF returns the verdict's status.
        // Add does the opposite and keeps the last failure.
        int one = VerdictStatus(loaded.model, o, kExitSuccess, err);
        if (one == kExitSuccess && made->pdf_error) one = kExitOutputFailed;
        if (status == kExitSuccess) status = one;
    }
    return status;
}

// Keeps two kinds of trouble apart: a check that could not be carried out goes to err with its own
// status, while faults found in the archive are the result, printed on out and answered with
// kExitArchiveFaults. The summary line is printed in both the clean and the faulty case.
int Check(const Options& o, std::ostream& out, std::ostream& err) {
    const std::unique_ptr<CommandInterrupt> interrupt = CommandInterrupt::Install(err);
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");
    const inspection::Result<archive::CheckReport> report =
        archive::CheckArchive(o.archive, interrupt->Token());
    if (!report) return Fail(err, report.error());
    for (const std::string& fault : report->faults) out << "fault: " << Shown(fault) << "\n";
    out << "checked downloads " << report->downloads << ", batches " << report->batches
        << ", readings " << report->readings << ", documents " << report->documents << ": "
        << (report->faults.empty() ? "no fault" : "faults " + std::to_string(report->faults.size()))
        << "\n";
    return report->faults.empty() ? kExitSuccess : kExitArchiveFaults;
}

// Opens the archive twice. The first open, for reading, must succeed or fail with nothing but an
// older schema; any other failure ends the command before a writing open could create an archive.
// An archive that is already current passes as well, so running the command again does no harm.
int Upgrade(const Options& o, std::ostream& out, std::ostream& err) {
    const std::unique_ptr<CommandInterrupt> interrupt = CommandInterrupt::Install(err);
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");
    // Only an archive that is there is upgraded: a mistyped name makes nothing.
    archive::ArchiveOptions reading;
    reading.access = archive::ArchiveAccess::Read;
    archive::OpenProblem problem = archive::OpenProblem::None;
    inspection::Result<std::unique_ptr<Archive>> read = archive::OpenArchive(o.archive, reading, &problem);
    if (!read && problem != archive::OpenProblem::OlderSchema) return Fail(err, read.error());
    archive::ArchiveOptions writing;
    writing.busy_timeout_s = o.busy_timeout_s;
    writing.cancel = interrupt->Token();
    // The writing open is itself the upgrade; nothing more is asked of the opened archive. The
    // version printed afterwards is the one this program works with, taken from a static function.
    const inspection::Result<std::unique_ptr<Archive>> written = archive::OpenArchive(o.archive, writing);
    if (!written) return Fail(err, written.error());
    out << "the archive has schema version " << Archive::SchemaVersion() << "\n";
    return kExitSuccess;
}

}  // namespace
#endif

int ArchiveCommand(const Options& o, std::ostream& out, std::ostream& err) {
    // Answered before the build check below, so the help can be read even where the archive is not
    // built in.
    if (o.archive_help) {
        out << ArchiveHelpText();
        return kExitSuccess;
    }
#ifndef OMBRIX_HAVE_ARCHIVE
    return Fail(err, kExitUsage,
                "the archive is not built into this ombrix (it was built without SQLite and libpq)");
#else
    // Without a default label, compilers that warn about unhandled enumerators point here when an
    // action is added. The return after the switch serves only a value outside those listed.
    switch (o.archive_action) {
        case ArchiveAction::Add: return Add(o, out, err);
        case ArchiveAction::List: return List(o, out, err);
        case ArchiveAction::Show: return Show(o, out, err);
        case ArchiveAction::Batches: return Batches(o, out, err);
        case ArchiveAction::Export: return Export(o, out, err);
        case ArchiveAction::Check: return Check(o, out, err);
        case ArchiveAction::Upgrade: return Upgrade(o, out, err);
    }
    return kExitUsage;
#endif
}

}  // namespace ombrix::cli
