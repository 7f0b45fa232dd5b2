#include "cli/download_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "cli/archive_command.h"
#include "cli/conversion.h"
#include "cli/conversion_watch.h"
#include "cli/download_runner.h"
#include "cli/exit_status.h"
#include "cli/gauge_choice.h"
#include "cli/gauge_kinds.h"
#include "cli/progress_display.h"
#include "cli/result_words.h"
#include "cli/results.h"
#include "cli/verdict_outcome.h"
#include "lib/common/result_codes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "platform/text.h"

namespace ombrix::cli {

namespace {

// "thickness-1001-20240305-140709": what was downloaded, and when (local time).
std::string ResultName(const AttachedGauge& gauge) {
    const std::tm now = platform::local_calendar_time_now();
    char when[32];
    std::snprintf(when, sizeof when, "%04d%02d%02d-%02d%02d%02d", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    return GaugeKindName(gauge.product_id) + "-" + std::to_string(gauge.serial_number) + "-" + when;
}

std::string GaugeWords(const AttachedGauge& gauge) {
    const std::string kind = GaugeKindName(gauge.product_id);
    const bool tester = FindGaugeKind(gauge.product_id)->family == GaugeFamily::Adhesion;
    return kind + (tester ? " tester " : " gauge ") + SerialWords(gauge);
}

// The library's words for a notice of this kind, when the download gave one.
const std::string* Noticed(const DownloadOutcome& outcome, NoticeKind kind) {
    for (const DownloadOutcome::Notice& n : outcome.notices) {
        if (n.kind == kind) return &n.text;
    }
    return nullptr;
}

// The ends that leave the library's thread blocked at the session lock: no unwinding, since the
// library's process-wide objects must not go while that thread is inside one of them.
[[noreturn]] void EndAtOnce(OutputStaging& staging, platform::InterruptWatch& interrupt,
                            std::ostream& out, std::ostream& err, int status,
                            const std::string& message) {
    staging.Discard();
    err << message << "\n";
    out.flush();
    err.flush();
    std::fflush(nullptr);
    interrupt.cleanup_done();
    std::_Exit(status);
}

// Whether `folder` lacks the room for `bytes` more: a probe file of that size is written and
// removed. The library tells a document it could not save and one that was not well-formed by one
// result; a full disk is the user's to mend, and says so.
bool NoRoomFor(const std::filesystem::path& folder, uint64_t bytes) {
    const std::filesystem::path probe = folder / ".room";
    platform::OutputFile file;
    std::error_code error;
    if (file.open(probe, platform::OutputFile::Opening::Create, error)) {
        const std::string piece(64 * 1024, ' ');
        for (uint64_t left = bytes; left > 0 && !error;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
            if (!file.write(std::string_view(piece).substr(0, n), error)) break;
            left -= n;
        }
        if (!error) file.close(error);
    }
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return error == std::errc::no_space_on_device;
}

std::string StallMessage(const AttachedGauge& gauge, double seconds) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", seconds);
    return "the gauge stopped answering: " + GaugeWords(gauge) + " sent nothing for " + limit +
           " s. Check that it is switched on and awake, that its cable is firmly plugged in, and "
           "that no other program is talking to it; then try again (--stall-timeout sets the "
           "limit)";
}

}  // namespace

int DownloadCommand(const Options& options, std::ostream& out, std::ostream& err) {
    const GaugeListing listing = ListAttachedGauges();
    if (!listing.unreachable.empty()) return Fail(err, kExitUnreachable, listing.unreachable);
    const GaugeChoice choice = ChooseGauge(listing.gauges, options.serial, options.path);
    if (!choice.gauge) return Fail(err, choice.status, choice.message);
    const AttachedGauge& gauge = *choice.gauge;
    const GaugeFamily family = FindGaugeKind(gauge.product_id)->family;
    const bool tester = family == GaugeFamily::Adhesion;
    if (tester && std::find(options.formats.begin(), options.formats.end(), OutputFormat::Xml) !=
                      options.formats.end()) {
        return Fail(err, kExitUsage,
                    "--format xml is the download document of thickness and climate gauges; " +
                        GaugeWords(gauge) + " sends an adhesion data file");
    }

    if (options.archive && !ArchiveBuiltIn()) {
        return Fail(err, kExitUsage, "--archive: the archive is not built into this ombrix");
    }

    const std::unique_ptr<platform::InterruptWatch> interrupt = platform::InterruptWatch::install();
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");
    std::string reason;
    // The report names this as the download's time: a saved document does not carry it.
    const int64_t started = static_cast<int64_t>(std::time(nullptr));
    std::optional<OutputStaging> staging =
        OutputStaging::Create(platform::path_from_utf8(options.out), ResultName(gauge), reason);
    if (!staging) return Fail(err, kExitOutputFailed, reason);

    DownloadRequest request;
    request.gauge = gauge;
    request.family = family;
    request.units = options.units.value_or(UnitSystem::Metric);
    request.file = staging->folder() / (tester ? kDataFileName : kDocumentName);
    request.stall_timeout_s = options.stall_timeout_s;
    request.busy_timeout_s = options.busy_timeout_s;
    request.timeout_s = options.timeout_s;
    ProgressDisplay display(err, platform::standard_error_is_terminal() || options.progress,
                            platform::terminal_columns(), options.quiet);
    // The library's notes for host developers (the probe ranges of climate gauges, say) come to
    // the runner's observer and stay there: standard output is for results, which scripts read.
    const DownloadOutcome outcome = RunDownload(request, *interrupt, display);
    display.Finish("");

    if (outcome.stuck) {
        if (outcome.end == DownloadEnd::Busy) {
            char limit[32];
            std::snprintf(limit, sizeof limit, "%g", options.busy_timeout_s);
            EndAtOnce(
                *staging, *interrupt, out, err, kExitBusy,
                std::string("ombrix: another download is running and did not finish within ") +
                    limit + " s; try again when it has ended (--busy-timeout sets the limit)");
        }
        EndAtOnce(*staging, *interrupt, out, err, kExitCancelled, "cancelled");
    }
    switch (outcome.end) {
        case DownloadEnd::Cancelled:
            return Cancelled(*staging, err);
        case DownloadEnd::Stalled:
            staging->Discard();
            return Fail(err, kExitGaugeStalled, StallMessage(gauge, options.stall_timeout_s));
        case DownloadEnd::TimedOut: {
            staging->Discard();
            char limit[32];
            std::snprintf(limit, sizeof limit, "%g", options.timeout_s);
            return Fail(err, kExitTimedOut,
                        "the download of " + GaugeWords(gauge) + " did not finish within " + limit +
                            " s (--timeout sets the limit)");
        }
        case DownloadEnd::NotOpened:
            staging->Discard();
            return Fail(err, kExitUnreachable,
                        GaugeKindName(gauge.product_id) + " " + SerialWords(gauge) + " at " +
                            gauge.location + " cannot be opened: " + outcome.open_problem);
        case DownloadEnd::Failed:
            if (outcome.result == kResultDocumentFailed && NoRoomFor(staging->folder(), outcome.bytes)) {
                staging->Discard();
                return Fail(err, kExitOutputFailed,
                            "cannot save what " + GaugeWords(gauge) + " sent in " + options.out +
                                ": no space left on device");
            }
            return Fail(err, kExitTransferFailed,
                        "download of " + GaugeWords(gauge) + " failed: " +
                            ResultMessage(outcome.result));
        case DownloadEnd::Busy:
        case DownloadEnd::Done:
            break;
    }
    if (interrupt->requested().is_set()) return Cancelled(*staging, err);

    std::error_code missing;
    if (!std::filesystem::exists(request.file, missing)) {
        return Fail(
            err, kExitOutputFailed,
            "the library could not write " + platform::utf8_from_path(request.file) +
                (Noticed(outcome, NoticeKind::DataFileNotOpened)
                     ? " (" + *Noticed(outcome, NoticeKind::DataFileNotOpened) + ")"
                     : std::string()));
    }
    if (!options.quiet) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", outcome.seconds);
        err << "downloaded " << GaugeWords(gauge) << ": " << SizeText(outcome.bytes) << " in "
            << seconds << " s\n";
        if (Noticed(outcome, NoticeKind::NoTesterData)) err << "ombrix: the tester sent no test data\n";
        err.flush();
    }

    const ConversionWatch watch(*interrupt, staging->folder(), err);
    // The archive keeps every reading, whatever the formats need.
    std::optional<Download> model =
        LoadModel(request.file, !tester, request.units, options.formats, reason,
                  VerdictsWanted(options) || options.archive.has_value());
    if (watch.Cancelled()) return Cancelled(*staging, err);
    if (!model) {
        return Fail(err, kExitTransferFailed,
                    "what " + GaugeWords(gauge) + " sent cannot be read: " + reason);
    }
    // The download is done: a rule for another kind of gauge is told, not a reason to lose it.
    for (const std::string& unfit : JudgeModel(*model, options)) {
        err << "ombrix: warning: " << unfit << ", so it is not applied\n";
    }
    model->downloaded_at = started;
    if (!WriteFormats(*model, request.file, options.formats, staging->folder(), reason,
                      watch.Check())) {
        if (watch.Cancelled()) return Cancelled(*staging, err);
        staging->Discard();
        return Fail(err, kExitOutputFailed, reason);
    }
    // Archived before the results are published: Ctrl-C then leaves neither. An archive that
    // cannot take the download does not lose it: the results are published all the same.
    int archived = kExitSuccess;
    if (options.archive) {
        archived = ArchiveDownloaded(*options.archive, *model, request.file, !tester, options.quiet,
                                     watch.Check(), err);
        if (archived == kExitCancelled) return Cancelled(*staging, err);
    }
    const int status =
        VerdictStatus(*model, options, PublishResults(*staging, *interrupt, out, err), err);
    return status == kExitSuccess ? archived : status;
}

}  // namespace ombrix::cli
