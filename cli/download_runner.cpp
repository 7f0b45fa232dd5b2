#include "cli/download_runner.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "cli/gauge_kinds.h"
#include "lib/OmbrixDll.h"
#include "lib/common/result_codes.h"
#include "lib/transport/discovery.h"
#include "lib/transport/download_progress.h"
#include "platform/events.h"
#include "platform/notice.h"
#include "platform/notify_receiver.h"
#include "platform/text.h"

namespace ombrix::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Message numbers are the host's to choose; on Windows they must lie in the application range.
constexpr uint32_t kDownloadEnded = 0x8001;
constexpr uint32_t kReportRead = 0x8002;
// How often this thread looks at the download when nothing wakes it.
constexpr uint32_t kTickMs = 100;
// A cancel that finds the download at the session lock looks again for this long before it
// takes the wait for another download's: the lock may just be being taken.
constexpr auto kLockGrace = std::chrono::milliseconds(300);

// What the library shows in a message box (the adhesion data file's troubles) is collected here
// instead: a console tool must not stop on a modal box. The hook takes no context, hence one
// collector for the process.
struct NoticeCollector {
    std::mutex mutex;
    std::vector<std::string> texts;  // guarded by mutex
};

NoticeCollector& Notices() {
    static NoticeCollector collector;
    return collector;
}

void CollectNotice(const std::string& text) {
    NoticeCollector& c = Notices();
    std::lock_guard<std::mutex> hold(c.mutex);
    c.texts.push_back(text);
}

// What the library's read thread tells of each report, for the display and the stall timer.
struct ReportClock {
    std::atomic<uint64_t> reports{0};
    std::atomic<int64_t> last_report_ms{-1};  // on Clock, since `start`; -1 before the first
    Clock::time_point start = Clock::now();

    int64_t Now() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
    void OnMessage(uint32_t message) {
        if (message != kReportRead) return;
        ++reports;
        last_report_ms.store(Now());
    }
};

int32_t RunLibraryDownload(const DownloadRequest& r, OmbrixDeviceHandle device,
                           platform::NotifyTarget target) {
    const uint32_t messages[2] = {kDownloadEnded, kReportRead};
    const std::string file = platform::narrow_from_utf8(platform::utf8_from_path(r.file));
    auto* window = static_cast<OmbrixNotifyWindow>(target);
    if (r.family == GaugeFamily::Adhesion) {
        return fnTarnelPXDownload(device, file.c_str(), 0, r.gauge.product_id,
                                  r.gauge.serial_number, file.c_str(), window, messages);
    }
    const int32_t result =
        fnTarnelM40Download(device, file.c_str(), LibraryUnitChoice(r.family, r.units),
                            r.gauge.product_id, file.c_str(), window, messages);
    // A batch download returns the length of the document it received.
    return result < 0 ? result : kResultOk;
}

// What the download's thread shares with this one. Owned jointly, so that a thread left blocked
// at the session lock (see `stuck`) never touches anything that is gone.
struct SharedState {
    DownloadRequest request;
    ReportClock clock;
    std::unique_ptr<platform::NotifyReceiver> receiver;
    platform::Event done = platform::Event::create(platform::ResetMode::Manual);
    std::atomic<int32_t> result{0};
};

}  // namespace

DownloadOutcome RunDownload(const DownloadRequest& request, platform::InterruptWatch& interrupt,
                            ProgressDisplay& display) {
    DownloadOutcome outcome;
    const auto state = std::make_shared<SharedState>();
    state->request = request;
    state->receiver = platform::NotifyReceiver::create(
        [clock = &state->clock](uint32_t message) { clock->OnMessage(message); });
    ReportClock& clock = state->clock;
    // Without reports to count there is no progress and no telling a stalled gauge.
    if (!state->receiver || !state->done) {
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
    const auto device =
        opened ? reinterpret_cast<OmbrixDeviceHandle>(platform::adopt_device(std::move(opened)))
               : OMBRIX_INVALID_DEVICE;
    if (!device || device == OMBRIX_INVALID_DEVICE) {
        outcome.end = DownloadEnd::NotOpened;
        outcome.open_problem = OpenProblemText(failure, platform::utf8_from_narrow(reason));
        return outcome;
    }

    platform::set_notice_hook(&CollectNotice);
    const platform::Event done = state->done;
    std::thread download([state, device] {
        state->result.store(
            RunLibraryDownload(state->request, device, state->receiver->target()));
        state->done.set();
    });

    DownloadEnd stop_reason = DownloadEnd::Done;  // Done while nobody asked to stop
    bool cancel_delivered = false;
    // When each began; kNotYet until it has. (Plain time points: some GCC versions see an
    // optional time point as read before it is set and fail the build.)
    constexpr Clock::time_point kNotYet = Clock::time_point::min();
    Clock::time_point lock_wait_since = kNotYet, talking_since = kNotYet, cancel_since = kNotYet;
    for (;;) {
        std::vector<platform::Waitable> wakers{done.waitable()};
        if (stop_reason == DownloadEnd::Done) wakers.push_back(interrupt.requested().waitable());
        const platform::WaitResult woken = platform::wait_any(wakers, kTickMs);
        if (woken.status == platform::WaitStatus::Signalled && woken.index == 0) break;
        const auto now = Clock::now();
        if (stop_reason == DownloadEnd::Done && interrupt.requested().is_set()) {
            stop_reason = DownloadEnd::Cancelled;
        }
        const DownloadPhase phase = CurrentDownloadPhase();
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
        snapshot.bytes = ReceivedResponseBytes();
        snapshot.seconds =
            talking_since != kNotYet
                ? std::chrono::duration<double>(now - talking_since).count()
                : 0.0;
        snapshot.totals = LastProgressTotals();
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
            const int64_t last = clock.last_report_ms.load();
            const auto since =
                std::max(talking_since,
                         clock.start + std::chrono::milliseconds(std::max<int64_t>(last, 0)));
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
    platform::set_notice_hook(nullptr);

    outcome.result = state->result.load();
    outcome.bytes = ReceivedResponseBytes();
    outcome.seconds = std::chrono::duration<double>(Clock::now() - clock.start).count();
    {
        NoticeCollector& c = Notices();
        std::lock_guard<std::mutex> hold(c.mutex);
        outcome.notices.swap(c.texts);
    }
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
