/*
 * Narrows the attached gauges to one, refuses options that cannot be met before a transfer starts,
 * then runs the job and turns its outcome into printed results, messages and an exit status. While
 * RunDownloadJob works, it reports through CommandListener, which shares the progress display, the
 * error stream and the interrupt with DownloadCommand. The interrupt has to be installed before
 * the job runs, because the job takes its token. What was published is printed on `out`, while
 * summaries, warnings and failures go to `err`.
 */
#include "cli/download_command.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "cli/command_interrupt.h"
#include "cli/exit_status.h"
#include "cli/gauge_hint.h"
#include "cli/progress_display.h"
#include "cli/results.h"
#include "cli/verdict_outcome.h"
#include "inspection/archive/archive_download.h"
#include "inspection/downloads/download_job.h"
#include "inspection/downloads/gauge_download.h"
#include "inspection/gauges/gauge_kinds.h"
#include "platform/terminal.h"
#include "platform/text.h"

namespace ombrix::cli {

namespace {

using inspection::AttachedGauge;

// What the download tells, shown as this program shows it: the progress line, the summary of
// the transfer, warnings, and with --verbose the library's and the converter's log lines.
class CommandListener final : public inspection::DownloadListener {
public:
    // Only references are kept, so all four objects must outlive the listener. DownloadCommand
    // creates the interrupt and the display before it for that reason.
    CommandListener(const Options& options, ProgressDisplay& display, CommandInterrupt& interrupt,
                    std::ostream& err)
        : options_(options), display_(display), interrupt_(interrupt), err_(err) {}

    void OnStaging(const std::filesystem::path& folder) override { interrupt_.SetStaging(folder); }
    // The display draws on the same stream as the messages, so it is updated under the same lock;
    // otherwise a warning from another thread could land in the middle of the progress line.
    void OnProgress(const inspection::ProgressSnapshot& snapshot) override {
        const std::lock_guard<std::mutex> hold(err_lock_);
        display_.Update(snapshot);
    }
    void OnDownloaded(const inspection::TransferSummary& transfer) override {
        const std::lock_guard<std::mutex> hold(err_lock_);
        // Ends the progress line before the summary is written, and before the quiet test, so that
        // it happens on both paths.
        display_.Finish("");
        if (options_.quiet) return;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", transfer.seconds);
        err_ << "downloaded " << transfer.gauge << ": " << SizeText(transfer.bytes) << " in "
             << seconds << " s\n";
        if (transfer.no_tester_data) err_ << "ombrix: the tester sent no test data\n";
        err_.flush();
    }
    // Warnings do not look at `quiet`: they appear even when the transfer summary is suppressed.
    void OnWarning(const std::string& warning) override {
        const std::lock_guard<std::mutex> hold(err_lock_);
        err_ << "ombrix: warning: " << warning << "\n";
        err_.flush();
    }
    void OnLog(LogLevel level, std::string_view line) override {
        if (!options_.verbose) return;
        const std::lock_guard<std::mutex> hold(err_lock_);
        err_ << LogLine(level, line);
        err_.flush();
    }

private:
    const Options& options_;
    ProgressDisplay& display_;
    CommandInterrupt& interrupt_;
    std::ostream& err_;
    std::mutex err_lock_;  // the listener's callbacks come from the download's threads too
};

}  // namespace

inspection::DownloadJob DownloadJobFrom(const Options& options) {
    inspection::DownloadJob job;
    job.units = options.units.value_or(UnitSystem::Metric);
    job.out_dir = platform::path_from_utf8(options.out);
    job.formats = options.formats;
    job.rules = options.rules;
    job.verdicts_acted_on = options.fail_on_verdict;
    job.stall_timeout_s = options.stall_timeout_s;
    job.busy_timeout_s = options.busy_timeout_s;
    job.timeout_s = options.timeout_s;
    job.report.paper = options.paper;
    // Three cases: without --archive nothing is archived; with an empty value `archive` is true
    // and `archive_url` stays as the job had it; with a value that text becomes the URL as well.
    job.archive = options.archive.has_value();
    if (options.archive && !options.archive->empty()) job.archive_url = options.archive;
    return job;
}

int DownloadCommand(const Options& options, std::ostream& out, std::ostream& err) {
    const inspection::Result<std::vector<AttachedGauge>> listed = inspection::ListAttachedGauges();
    if (!listed) return Fail(err, listed.error());
    const inspection::GaugeChoice choice =
        inspection::ChooseGauge(*listed, {options.serial, options.path});
    if (!choice.gauge) return FailChoice(err, choice);
    const AttachedGauge& gauge = *choice.gauge;
    const bool tester =
        inspection::FindGaugeKind(gauge.product_id)->family == inspection::GaugeFamily::Adhesion;
    if (tester && std::find(options.formats.begin(), options.formats.end(), OutputFormat::Xml) !=
                      options.formats.end()) {
        return Fail(err, kExitUsage,
                    "--format xml is the download document of thickness and climate gauges; " +
                        inspection::GaugeWords(gauge) + " sends an adhesion data file");
    }
    if (options.archive && !inspection::archive::ArchiveBuiltIn()) {
        return Fail(err, kExitUsage, "--archive: the archive is not built into this ombrix");
    }

    inspection::Result<inspection::Job> fields = JobOf(options);
    if (!fields) return Fail(err, fields.error());

    const std::unique_ptr<CommandInterrupt> interrupt = CommandInterrupt::Install(err);
    if (!interrupt) return Fail(err, kExitTransferFailed, "cannot watch for Ctrl-C");

    // DownloadJobFrom starts from a fresh job, so the parsed fields and the chosen gauge can only
    // be filled in after it.
    inspection::DownloadJob job = DownloadJobFrom(options);
    job.job = std::move(*fields);
    job.gauge = gauge;

    ProgressDisplay display(err, platform::standard_error_is_terminal() || options.progress,
                            platform::terminal_columns(), options.quiet);
    CommandListener listener(options, display, *interrupt, err);
    inspection::DownloadJobOutcome outcome =
        inspection::RunDownloadJob(job, interrupt->Token(), listener);
    // OnDownloaded ends the progress line only if the transfer got that far, so it is ended here
    // too, before a failure is printed. Clearing the staging folder next keeps the interrupt from
    // holding on to a folder of a finished job.
    display.Finish("");
    interrupt->SetStaging({});

    if (outcome.error) return Fail(err, *outcome.error);
    // Unlike `error`, an archive or PDF failure does not end the command: it is reported, the
    // published outputs are still listed, and the failure counts in the status below.
    if (outcome.archive_error) Fail(err, *outcome.archive_error);
    PrintMade(outcome.published, out);
    if (outcome.pdf_error) FailPdf(err, *outcome.pdf_error);
    if (outcome.archived && !options.quiet) {
        err << "archived as " << inspection::archive::AddedWords(*outcome.model, *outcome.archived)
            << "\n";
    }
    // A verdict status other than success wins over an output failure. With a failed PDF, a
    // verdict status of 8 stays 8, while a success becomes kExitOutputFailed, 5.
    const int status = VerdictStatus(*outcome.model, options, kExitSuccess, err);
    return status == kExitSuccess && (outcome.archive_error || outcome.pdf_error)
               ? kExitOutputFailed
               : status;
}

}  // namespace ombrix::cli
