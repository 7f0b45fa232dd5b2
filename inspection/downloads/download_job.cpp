/*
 * Runs one download from the gauge to published results. Requests that cannot work are refused
 * first; then the gauge's data is received into a staging folder, read into a model, judged,
 * archived if asked, and published. The outcome is filled in step by step, so after a failure it
 * still holds what was reached. The cancel token is handed to the transfer, the archiving and the
 * writing, and is looked at between steps as well.
 */
#include "inspection/downloads/download_job.h"

#include <algorithm>
#include <ctime>

#include "inspection/archive/archive_download.h"
#include "inspection/downloads/gauge_download.h"
#include "inspection/gauges/gauge_kinds.h"
#include "inspection/results/judging.h"
#include "inspection/results/load_input.h"
#include "inspection/results/output_staging.h"
#include "inspection/results/result_names.h"
#include "inspection/results/write_results.h"
#include "platform/clock.h"

namespace ombrix::inspection {

namespace {

// The converter's log lines, told to the listener as the library's are.
class ListenerLog final : public LogSink {
public:
    // Holds a reference, so the listener must live as long as this log.
    explicit ListenerLog(DownloadListener& listener) : listener_(listener) {}
    void Log(LogLevel level, std::string_view line) override { listener_.OnLog(level, line); }

private:
    DownloadListener& listener_;
};

}  // namespace

DownloadJobOutcome RunDownloadJob(const DownloadJob& job, const CancelToken& cancel,
                                  DownloadListener& listener) {
    DownloadJobOutcome outcome;
    const AttachedGauge& gauge = job.gauge;
    const std::optional<GaugeKind> kind = FindGaugeKind(gauge.product_id);
    if (!kind) {
        outcome.error = Error(ErrorKind::NoSuchGauge, "gauge " + SerialWords(gauge) + " is an " +
                                                          GaugeKindName(gauge.product_id) +
                                                          ", which ombrix cannot download");
        return outcome;
    }
    // Decides whether XML is refused, what the staged file is called, and how LoadModel and the
    // archive are told to read it.
    const bool tester = kind->family == GaugeFamily::Adhesion;
    if (tester && std::find(job.formats.begin(), job.formats.end(), OutputFormat::Xml) !=
                      job.formats.end()) {
        outcome.error = Error(ErrorKind::Usage,
                              "xml is the download document of thickness and climate gauges; " +
                                  GaugeWords(gauge) + " sends an adhesion data file");
        return outcome;
    }
    // Checked before the staging folder is made, so these early returns have nothing to discard.
    if (job.archive && !archive::ArchiveBuiltIn()) {
        outcome.error = Error(ErrorKind::Usage, "the archive is not built into this ombrix");
        return outcome;
    }

    // The report names this as the download's time: a saved document does not carry it.
    const int64_t started = static_cast<int64_t>(std::time(nullptr));
    Result<OutputStaging> staging =
        OutputStaging::Create(job.out_dir, DownloadResultName(gauge, platform::local_calendar_time_now()));
    if (!staging) {
        outcome.error = std::move(staging).error();
        return outcome;
    }
    listener.OnStaging(staging->folder());

    DownloadRequest request;
    request.gauge = gauge;
    request.family = kind->family;
    request.units = job.units;
    request.file = staging->folder() / (tester ? kDataFileName : kDocumentName);
    request.stall_timeout_s = job.stall_timeout_s;
    request.busy_timeout_s = job.busy_timeout_s;
    request.timeout_s = job.timeout_s;
    DownloadOutcome transfer = RunDownload(request, cancel, listener);
    // Filled in before the error is looked at, so a failed transfer still reports its bytes and
    // seconds.
    outcome.transfer.gauge = GaugeWords(gauge);
    outcome.transfer.bytes = transfer.bytes;
    outcome.transfer.seconds = transfer.seconds;
    outcome.transfer.no_tester_data = transfer.Noticed(NoticeKind::NoTesterData) != nullptr;
    if (transfer.error) {
        staging->Discard();
        outcome.error = std::move(transfer.error);
        return outcome;
    }
    // A cancel can arrive just after the transfer has succeeded; the staged file is then dropped
    // and OnDownloaded is not called.
    if (cancel.IsCancelled()) {
        staging->Discard();
        outcome.error = CancelledError();
        return outcome;
    }
    listener.OnDownloaded(outcome.transfer);

    // The archive keeps every reading, whatever the formats need.
    const bool judged = VerdictsWanted(job.formats, job.verdicts_acted_on);
    // The last argument asks for the readings: an archived download loads them even when nothing
    // is judged.
    Result<Download> model =
        LoadModel(request.file, !tester, request.units, job.formats, judged || job.archive);
    // Looked at before the model's own error, so a cancel during loading is reported as a cancel
    // even if the loading failed too.
    if (cancel.IsCancelled()) {
        staging->Discard();
        outcome.error = CancelledError();
        return outcome;
    }
    if (!model) {
        staging->Discard();
        // The file came from the gauge, not from the caller, so LoadModel's error kind is replaced
        // by TransferFailed and only its message is kept.
        outcome.error = Error(ErrorKind::TransferFailed, "what " + GaugeWords(gauge) +
                                                             " sent cannot be read: " +
                                                             model.error().message);
        return outcome;
    }
    // The download is done: a rule for another kind of gauge is told, not a reason to lose it.
    for (const std::string& unfit : JudgeModel(*model, job.rules, judged)) {
        listener.OnWarning(unfit + ", so it is not applied");
    }
    model->downloaded_at = started;
    model->job = job.job;
    // Moved before the plan is made, because archiving and writing both read the model from the
    // outcome; `model` must not be used after this.
    outcome.model = std::move(*model);

    ListenerLog converter_log(listener);
    ResultsPlan plan;
    plan.formats = job.formats;
    plan.log = &converter_log;
    plan.report = job.report;
    if (job.archive) {
        // Archived before the results are published: a cancel before the commit leaves neither,
        // one after it both. An archive that cannot take the download does not lose it: the
        // results are published all the same.
        plan.before_publish = [&]() -> Status {
            archive::ArchivingOptions archiving;
            archiving.usb_serial = gauge.serial_text;
            archiving.busy_timeout_s = job.busy_timeout_s;
            Result<archive::AddResult> added = archive::ArchiveDownloadFile(
                job.archive_url, *outcome.model, request.file, !tester, cancel, archiving);
            if (added) {
                outcome.archived = *added;
                return {};
            }
            // Of the archive's errors only a cancel is returned. The others are kept in
            // `archive_error`, so a job can end with published results, no `error` and an archive
            // error.
            if (added.error().kind == ErrorKind::Cancelled) return std::move(added).error();
            outcome.archive_error = std::move(added).error();
            return {};
        };
    }
    Result<Published> published =
        WriteResults(*outcome.model, request.file, plan, *staging, cancel);
    if (!published) {
        outcome.error = std::move(published).error();
        return outcome;
    }
    outcome.published = std::move(published->made);
    // Published results can come with a PDF error; `error` stays empty then, so a caller has to
    // look at both.
    outcome.pdf_error = std::move(published->pdf_error);
    return outcome;
}

}  // namespace ombrix::inspection
