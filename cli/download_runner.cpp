#include "cli/download_runner.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "cli/gauge_kinds.h"
#include "lib/OmbrixDll.h"
#include "lib/common/result_codes.h"
#include "lib/download/downloads.h"
#include "lib/transport/discovery.h"
#include "platform/events.h"
#include "platform/text.h"

namespace ombrix::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How often this thread redraws the line and looks at its timers (stall, busy, transfer, the
// lock grace) when the download tells nothing.
constexpr uint32_t kTimerMs = 100;
// A cancel that finds the download at the session lock looks again for this long before it
// takes the wait for another download's: the lock may just be being taken.
constexpr auto kLockGrace = std::chrono::milliseconds(300);

// What the download tells, kept for this thread: written by the library's threads (each callback
// names its thread in download_observer.h), read here. `changed` wakes this thread when the
// phase moves on.
class Watcher final : public DownloadObserver {
public:
    explicit Watcher(DownloadObserver* also) : also_(also) {}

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
        if (also_) also_->OnPhase(phase);
    }
    void OnReportReceived() override {
        ++reports;
        last_report_ms.store(Now());
        if (also_) also_->OnReportReceived();
    }
    void OnProgress(const DownloadProgress& progress) override {
        bytes_.store(progress.bytes);
        // The totals as one word, so that a reader never sees the count of one report with the
        // total of another; a total is never 0, so 0 means none.
        totals_.store(progress.totals ? uint64_t{progress.totals->total_counts} << 32 |
                                            progress.totals->count
                                      : 0);
        if (also_) also_->OnProgress(progress);
    }
    // A console tool must not stop on a modal box: notices are told in the command's words.
    void OnNotice(NoticeKind kind, const std::string& text) override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            notices_.push_back({kind, text});
        }
        if (also_) also_->OnNotice(kind, text);
    }
    void OnCompleted() override {
        if (also_) also_->OnCompleted();
    }
    // Notes for host developers (the probe ranges of climate gauges, say): neither results nor
    // anything a person can act on, so they are kept, not shown.
    void Log(LogLevel level, std::string_view line) override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            log_.emplace_back(level, std::string(line));
        }
        if (also_) also_->Log(level, line);
    }

private:
    DownloadObserver* const also_;
    std::atomic<int> phase_{-1};
    std::atomic<uint64_t> bytes_{0};
    std::atomic<uint64_t> totals_{0};
    std::mutex mutex_;
    std::vector<DownloadOutcome::Notice> notices_;                 // guarded by mutex_
    std::vector<std::pair<LogLevel, std::string>> log_;            // guarded by mutex_
};

int32_t RunLibraryDownload(const DownloadRequest& r, platform::DeviceHandle device,
                           DownloadObserver& observer) {
    const std::string file = platform::narrow_from_utf8(platform::utf8_from_path(r.file));
    if (r.family == GaugeFamily::Adhesion) {
        return RunAdhesionDownload(device, file.c_str(), r.gauge.product_id,
                                   r.gauge.serial_number, file.c_str(), observer);
    }
    const int32_t result =
        RunBatchDownload(device, file.c_str(), LibraryUnitChoice(r.family, r.units),
                         r.gauge.product_id, file.c_str(), observer);
    // A batch download returns the length of the document it received.
    return result < 0 ? result : kResultOk;
}

// What the download's thread shares with this one. Owned jointly, so that a thread left blocked
// at the session lock (see `stuck`) never touches anything that is gone.
struct SharedState {
    explicit SharedState(DownloadObserver* also) : watcher(also) {}
    DownloadRequest request;
    Watcher watcher;
    platform::Event done = platform::Event::create(platform::ResetMode::Manual);
    std::atomic<int32_t> result{0};
};

}  // namespace

DownloadOutcome RunDownload(const DownloadRequest& request, platform::InterruptWatch& interrupt,
                            ProgressDisplay& display, DownloadObserver* also) {
    DownloadOutcome outcome;
    const auto state = std::make_shared<SharedState>(also);
    state->request = request;
    Watcher& watcher = state->watcher;
    if (!watcher.changed || !state->done) {
        outcome.end = DownloadEnd::Failed;
        outcome.result = kResultThreadNotCreated;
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
        outcome.end = DownloadEnd::NotOpened;
        outcome.open_problem = OpenProblemText(failure, platform::utf8_from_narrow(reason));
        return outcome;
    }

    const platform::Event done = state->done;
    std::thread download([state, device] {
        state->result.store(RunLibraryDownload(state->request, device, state->watcher));
        state->done.set();
    });

    DownloadEnd stop_reason = DownloadEnd::Done;  // Done while nobody asked to stop
    bool cancel_delivered = false;
    // When each began; kNotYet until it has. (Plain time points: some GCC versions see an
    // optional time point as read before it is set and fail the build.)
    constexpr Clock::time_point kNotYet = Clock::time_point::min();
    Clock::time_point lock_wait_since = kNotYet, talking_since = kNotYet, cancel_since = kNotYet;
    for (;;) {
        std::vector<platform::Waitable> wakers{done.waitable(), watcher.changed.waitable()};
        if (stop_reason == DownloadEnd::Done) wakers.push_back(interrupt.requested().waitable());
        const platform::WaitResult woken = platform::wait_any(wakers, kTimerMs);
        if (woken.status == platform::WaitStatus::Signalled && woken.index == 0) break;
        const auto now = Clock::now();
        if (stop_reason == DownloadEnd::Done && interrupt.requested().is_set()) {
            stop_reason = DownloadEnd::Cancelled;
        }
        const std::optional<DownloadPhase> phase = watcher.Phase();
        if (phase == DownloadPhase::WaitingForSessionLock) {
            if (lock_wait_since == kNotYet) lock_wait_since = now;
        } else {
            lock_wait_since = kNotYet;
        }
        if (phase == DownloadPhase::WaitingForGauge && talking_since == kNotYet) {
            talking_since = now;
        }

        if (stop_reason != DownloadEnd::Done) {
            if (cancel_since == kNotYet) cancel_since = now;
            // A second request means: stop now, whatever the library is doing.
            const bool insisted = stop_reason == DownloadEnd::Cancelled && interrupt.count() >= 2;
            const bool at_lock = phase != DownloadPhase::WaitingForGauge &&
                                 phase != DownloadPhase::Finishing &&
                                 now - cancel_since >= kLockGrace;
            if (insisted || at_lock) {
                outcome.end = stop_reason;
                outcome.stuck = true;
                download.detach();
                return outcome;
            }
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
        display.Update(snapshot);

        if (lock_wait_since != kNotYet && request.busy_timeout_s > 0 &&
            std::chrono::duration<double>(now - lock_wait_since).count() >=
                request.busy_timeout_s) {
            outcome.end = DownloadEnd::Busy;
            outcome.stuck = true;
            download.detach();
            return outcome;
        }
        if (phase == DownloadPhase::WaitingForGauge && request.stall_timeout_s > 0) {
            // Silence counts from the last report, or from the moment the session began.
            const int64_t last = watcher.last_report_ms.load();
            const auto since =
                std::max(talking_since,
                         watcher.start + std::chrono::milliseconds(std::max<int64_t>(last, 0)));
            if (std::chrono::duration<double>(now - since).count() >= request.stall_timeout_s) {
                stop_reason = DownloadEnd::Stalled;
            }
        }
        // Reports reset the stall timer; a gauge that keeps sending without ever finishing
        // meets this limit instead.
        if (stop_reason == DownloadEnd::Done && talking_since != kNotYet && request.timeout_s > 0 &&
            std::chrono::duration<double>(now - talking_since).count() >= request.timeout_s) {
            stop_reason = DownloadEnd::TimedOut;
        }
    }
    download.join();

    outcome.result = state->result.load();
    outcome.bytes = watcher.Bytes();
    outcome.seconds = std::chrono::duration<double>(Clock::now() - watcher.start).count();
    watcher.TakeMessages(outcome);
    if (stop_reason == DownloadEnd::Cancelled ||
        ((stop_reason == DownloadEnd::Stalled || stop_reason == DownloadEnd::TimedOut) &&
         outcome.result < 0)) {
        // The user asked to stop: so it ends, whatever the download managed before the cancel
        // reached it. A gauge given up on that still finished in time keeps its download.
        outcome.end = stop_reason;
    } else {
        outcome.end = outcome.result < 0 ? DownloadEnd::Failed : DownloadEnd::Done;
    }
    return outcome;
}

}  // namespace ombrix::cli
