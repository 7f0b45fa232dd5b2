#include "inspection/downloads/gauge_download.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "inspection/common/result_words.h"
#include "inspection/gauges/gauge_kinds.h"
#include "lib/OmbrixDll.h"
#include "lib/common/result_codes.h"
#include "lib/download/downloads.h"
#include "lib/transport/discovery.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ombrix::inspection {

namespace {

using Clock = std::chrono::steady_clock;

// How often this thread redraws the line and looks at its timers (stall, transfer) when the
// download tells nothing.
constexpr uint32_t kTimerMs = 100;

// What the download tells, kept for this thread: written by the library's threads (each callback
// names its thread in download_observer.h), read here. `changed` wakes this thread when the
// phase moves on.
class Watcher final : public DownloadObserver {
public:
    explicit Watcher(DownloadListener& listener) : listener_(listener) {}

    platform::Event changed = platform::Event::create(platform::ResetMode::Auto);
    std::atomic<uint64_t> reports{0};
    std::atomic<int64_t> last_report_ms{-1};  // on Clock, since `start`; -1 before the first
    const Clock::time_point start = Clock::now();

    int64_t Now() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
    std::optional<DownloadPhase> Phase() const {
        const int phase = phase_.load();
        if (phase < 0) return std::nullopt;
        return static_cast<DownloadPhase>(phase);
    }
    uint64_t Bytes() const { return bytes_.load(); }
    std::optional<ProgressTotals> Totals() const {
        const uint64_t packed = totals_.load();
        if (packed == 0) return std::nullopt;
        return ProgressTotals{static_cast<uint32_t>(packed >> 32), static_cast<uint32_t>(packed)};
    }
    void TakeMessages(DownloadOutcome& outcome) {
        std::lock_guard<std::mutex> hold(mutex_);
        outcome.notices.swap(notices_);
        outcome.log.swap(log_);
    }

    void OnPhase(DownloadPhase phase) override {
        phase_.store(static_cast<int>(phase));
        changed.set();
    }
    void OnReportReceived() override {
        ++reports;
        last_report_ms.store(Now());
    }
    void OnProgress(const DownloadProgress& progress) override {
        bytes_.store(progress.bytes);
        // The totals as one word, so that a reader never sees the count of one report with the
        // total of another; a total is never 0, so 0 means none.
        totals_.store(progress.totals ? uint64_t{progress.totals->total_counts} << 32 |
                                            progress.totals->count
                                      : 0);
    }
    // A console tool must not stop on a modal box: notices are told in the command's words.
    void OnNotice(NoticeKind kind, const std::string& text) override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            notices_.push_back({kind, text});
        }
    }
    // Notes for host developers (the probe ranges of climate gauges, say): kept with the
    // outcome, and told to the listener, which shows them only when asked to.
    void Log(LogLevel level, std::string_view line) override {
        std::lock_guard<std::mutex> hold(mutex_);
        log_.emplace_back(level, std::string(line));
        listener_.OnLog(level, line);
    }

private:
    DownloadListener& listener_;
    std::atomic<int> phase_{-1};
    std::atomic<uint64_t> bytes_{0};
    std::atomic<uint64_t> totals_{0};
    std::mutex mutex_;
    std::vector<DownloadOutcome::Notice> notices_;                 // guarded by mutex_
    std::vector<std::pair<LogLevel, std::string>> log_;            // guarded by mutex_
};

int32_t RunLibraryDownload(const DownloadRequest& r, platform::DeviceHandle device,
                           DownloadObserver& observer, const platform::LockWaitLimit& lock_wait) {
    if (r.family == GaugeFamily::Adhesion) {
        return RunAdhesionDownload(device, r.file, r.gauge.product_id, r.gauge.serial_number,
                                   r.file, observer, lock_wait);
    }
    const int32_t result =
        RunBatchDownload(device, r.file, LibraryUnitChoice(r.family, r.units), r.gauge.product_id,
                         r.file, observer, lock_wait);
    // A batch download returns the length of the document it received.
    return result < 0 ? result : kResultOk;
}

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

Error FailedError(const AttachedGauge& gauge, int32_t result) {
    return Error(ErrorKind::TransferFailed,
                 "download of " + GaugeWords(gauge) + " failed: " + ResultMessage(result), result);
}

// Why a download this thread stopped ended. The words say how long was waited, not which option
// set the limit: each face adds its own.
Error StopError(ErrorKind kind, const DownloadRequest& request) {
    switch (kind) {
        case ErrorKind::Stalled:
            return Error(kind, "the gauge stopped answering: " + GaugeWords(request.gauge) +
                                   " sent nothing for " + SecondsText(request.stall_timeout_s) +
                                   " s. Check that it is switched on and awake, that its cable "
                                   "is firmly plugged in, and that no other program is talking "
                                   "to it; then try again");
        case ErrorKind::TimedOut:
            return Error(kind, "the download of " + GaugeWords(request.gauge) +
                                   " did not finish within " + SecondsText(request.timeout_s) +
                                   " s");
        case ErrorKind::Busy:
            return Error(kind, "another download is running and did not finish within " +
                                   SecondsText(request.busy_timeout_s) +
                                   " s; try again when it has ended");
        default:
            return CancelledError();
    }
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

}  // namespace

DownloadOutcome RunDownload(const DownloadRequest& request, const CancelToken& cancel,
                            DownloadListener& listener) {
    DownloadOutcome outcome;
    Watcher watcher(listener);
    const platform::Event done = platform::Event::create(platform::ResetMode::Manual);
    if (!watcher.changed || !done) {
        outcome.error = FailedError(request.gauge, kResultThreadNotCreated);
        return outcome;
    }
    // The interface the listing found, not the first of its serial number: two gauges may
    // share one. A gauge unplugged and another plugged in since is told by its place.
    platform::OpenFailure failure = platform::OpenFailure::None;
    std::string reason;
    std::unique_ptr<platform::HidDevice> opened =
        TryOpenHidInterface(request.gauge.interface_index, failure, reason);
    if (opened && platform::utf8_from_narrow(opened->location()) != request.gauge.location) {
        opened.reset();
        failure = platform::OpenFailure::Other;
        reason = "it is no longer attached there";
    }
    const platform::DeviceHandle device = opened ? platform::adopt_device(std::move(opened))
                                                 : platform::invalid_device_handle();
    if (!device || device == platform::invalid_device_handle()) {
        outcome.error = Error(ErrorKind::CannotOpen,
                              GaugeKindName(request.gauge.product_id) + " " +
                                  SerialWords(request.gauge) + " at " + request.gauge.location +
                                  " cannot be opened: " +
                                  OpenProblemText(failure, platform::utf8_from_narrow(reason)));
        return outcome;
    }

    // The library waits for the locks itself, ending the wait on a cancel or at the busy limit.
    platform::LockWaitLimit lock_wait;
    lock_wait.cancel = cancel.Event();
    if (request.busy_timeout_s > 0) {
        lock_wait.deadline = platform::LockClock::now() +
                             std::chrono::duration_cast<platform::LockClock::duration>(
                                 std::chrono::duration<double>(request.busy_timeout_s));
    }
    std::atomic<int32_t> result{0};
    std::thread download([&] {
        result.store(RunLibraryDownload(request, device, watcher, lock_wait));
        done.set();
    });

    // Why this thread asked the download to stop; none while nobody has.
    std::optional<ErrorKind> stop_reason;
    bool cancel_delivered = false;
    // When the session began talking to the gauge; kNotYet until it has. (A plain time point:
    // some GCC versions see an optional time point as read before it is set and fail the build.)
    constexpr Clock::time_point kNotYet = Clock::time_point::min();
    Clock::time_point talking_since = kNotYet;
    for (;;) {
        std::vector<platform::Waitable> wakers{done.waitable(), watcher.changed.waitable()};
        if (!stop_reason && cancel.CanBeCancelled()) wakers.push_back(cancel.Event().waitable());
        const platform::WaitResult woken = platform::wait_any(wakers, kTimerMs);
        if (woken.status == platform::WaitStatus::Signalled && woken.index == 0) break;
        const auto now = Clock::now();
        if (!stop_reason && cancel.IsCancelled()) stop_reason = ErrorKind::Cancelled;
        const std::optional<DownloadPhase> phase = watcher.Phase();
        if (phase == DownloadPhase::WaitingForGauge && talking_since == kNotYet) {
            talking_since = now;
        }

        if (stop_reason) {
            // At the locks the library sees the token itself. Once the session runs, the cancel
            // reaches it through fnTarnelCancelIO, which cancels whichever session runs in this
            // process: so never before this download's own session has begun.
            if (phase == DownloadPhase::WaitingForGauge && !cancel_delivered) {
                // -1 until the session has made the events it listens to; then once is enough.
                cancel_delivered = fnTarnelCancelIO() == 0;
            }
            continue;
        }

        ProgressSnapshot snapshot;
        snapshot.phase = phase;
        snapshot.bytes = watcher.Bytes();
        snapshot.seconds =
            talking_since != kNotYet
                ? std::chrono::duration<double>(now - talking_since).count()
                : 0.0;
        snapshot.totals = watcher.Totals();
        listener.OnProgress(snapshot);

        if (phase == DownloadPhase::WaitingForGauge && request.stall_timeout_s > 0) {
            // Silence counts from the last report, or from the moment the session began.
            const int64_t last = watcher.last_report_ms.load();
            const auto since =
                std::max(talking_since,
                         watcher.start + std::chrono::milliseconds(std::max<int64_t>(last, 0)));
            if (std::chrono::duration<double>(now - since).count() >= request.stall_timeout_s) {
                stop_reason = ErrorKind::Stalled;
            }
        }
        // Reports reset the stall timer; a gauge that keeps sending without ever finishing
        // meets this limit instead.
        if (!stop_reason && talking_since != kNotYet && request.timeout_s > 0 &&
            std::chrono::duration<double>(now - talking_since).count() >= request.timeout_s) {
            stop_reason = ErrorKind::TimedOut;
        }
    }
    download.join();
    // A session that never came to its end (a wait for a lock given up, a session that could not
    // start) leaves the device open: it is this function's to close.
    if (watcher.Phase() != DownloadPhase::Finishing) platform::close_device_handle(device);

    const int32_t code = result.load();
    // A cancel the library saw at a lock before this thread did.
    if (!stop_reason && code < 0 && cancel.IsCancelled()) stop_reason = ErrorKind::Cancelled;
    outcome.bytes = watcher.Bytes();
    outcome.seconds = std::chrono::duration<double>(Clock::now() - watcher.start).count();
    watcher.TakeMessages(outcome);
    if (stop_reason == ErrorKind::Cancelled ||
        ((stop_reason == ErrorKind::Stalled || stop_reason == ErrorKind::TimedOut) && code < 0)) {
        // The caller asked to stop: so it ends, whatever the download managed before the cancel
        // reached it. A gauge given up on that still finished in time keeps its download.
        outcome.error = StopError(*stop_reason, request);
    } else if (code == kResultLockWaitTimedOut) {
        outcome.error = StopError(ErrorKind::Busy, request);
    } else if (code == kResultDocumentFailed && outcome.bytes == 0 &&
               request.family != GaugeFamily::Adhesion) {
        // The gauge answered with an empty response: its memory holds no batch, which is no
        // document to save (and no fault of the document).
        outcome.error = Error(ErrorKind::TransferFailed,
                              "the " + GaugeWords(request.gauge) +
                                  " holds no batches: it answered with an empty response, so "
                                  "there is nothing to save",
                              code);
    } else if (code < 0) {
        outcome.error = code == kResultDocumentFailed &&
                                NoRoomFor(request.file.parent_path(), outcome.bytes)
                            ? Error(ErrorKind::OutputFailed,
                                    "cannot save what " + GaugeWords(request.gauge) + " sent in " +
                                        // the staging folder's place: the output folder
                                        platform::utf8_from_path(
                                            request.file.parent_path().parent_path()) +
                                        ": no space left on device")
                            : FailedError(request.gauge, code);
    } else {
        std::error_code missing;
        if (!std::filesystem::exists(request.file, missing)) {
            const std::string* why = outcome.Noticed(NoticeKind::DataFileNotOpened);
            outcome.error = Error(ErrorKind::OutputFailed,
                                  "the library could not write " +
                                      platform::utf8_from_path(request.file) +
                                      (why ? " (" + *why + ")" : std::string()));
        }
    }
    return outcome;
}

const std::string* DownloadOutcome::Noticed(NoticeKind kind) const {
    for (const Notice& n : notices) {
        if (n.kind == kind) return &n.text;
    }
    return nullptr;
}

std::string GaugeWords(const AttachedGauge& gauge) {
    const std::optional<GaugeKind> kind = FindGaugeKind(gauge.product_id);
    const bool tester = kind && kind->family == GaugeFamily::Adhesion;
    return GaugeKindName(gauge.product_id) + (tester ? " tester " : " gauge ") + SerialWords(gauge);
}

}  // namespace ombrix::inspection
