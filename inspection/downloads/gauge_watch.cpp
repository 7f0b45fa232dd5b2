#include "inspection/downloads/gauge_watch.h"

#include <algorithm>
#include <deque>
#include <string>

#include "inspection/downloads/gauge_download.h"
#include "inspection/gauges/gauge_kinds.h"
#include "platform/device_monitor.h"

namespace ombrix::inspection {

namespace {

// What one watch knows: the gauges attached now, by where they are attached, and those still to
// be downloaded, in the order they came. Owned by the watching thread alone.
class WatchState {
public:
    explicit WatchState(WatchListener& listener) : listener_(listener) {}

    // Lists the attached gauges and takes in those not known yet.
    Status Learn() {
        Result<std::vector<AttachedGauge>> listed = ListAttachedGauges();
        if (!listed) return std::move(listed).error();
        TakeIn(std::move(*listed));
        return {};
    }

    // Each gauge of `listed` not known yet is new: told, and downloaded in its turn.
    void TakeIn(std::vector<AttachedGauge> listed) {
        for (AttachedGauge& gauge : listed) {
            if (Find(gauge.location) != attached_.end()) continue;
            listener_.OnAttached(gauge);
            if (!FindGaugeKind(gauge.product_id)) {
                listener_.OnNotDownloaded(
                    gauge, Error(ErrorKind::NoSuchGauge, "gauge " + SerialWords(gauge) + " is an " +
                                                             GaugeKindName(gauge.product_id) +
                                                             ", which ombrix cannot download"));
            } else {
                pending_.push_back(gauge.location);
            }
            attached_.push_back(std::move(gauge));
        }
    }

    // Forgets a gauge that has gone, and its download if it was still to come.
    void Forget(const std::string& location) {
        const auto known = Find(location);
        if (known == attached_.end()) return;
        const AttachedGauge gauge = std::move(*known);
        attached_.erase(known);
        std::erase_if(pending_, [&](const std::string& p) {
            return platform::same_device_location(p, gauge.location);
        });
        listener_.OnDetached(gauge);
    }

    // Takes in what the monitor has told, in order. An attach is told by its place alone: the
    // list says what is there (so a gauge attached, detached and attached again before its turn
    // is downloaded once).
    Status TakeEvents(platform::DeviceMonitor& monitor) {
        events_.clear();
        std::string why;
        const bool alive = monitor.take_events(events_, why);
        for (const platform::DeviceEvent& event : events_) {
            if (event.change == platform::DeviceChange::Detached) {
                Forget(event.location);
            } else if (Status learnt = Learn(); !learnt) {
                return learnt;
            }
        }
        if (!alive) return Error(ErrorKind::CannotOpen, "cannot watch for gauges any more: " + why);
        return {};
    }

    // The next gauge to download; none when nothing waits.
    std::optional<AttachedGauge> Next() {
        while (!pending_.empty()) {
            const std::string location = std::move(pending_.front());
            pending_.pop_front();
            const auto known = Find(location);
            if (known != attached_.end()) return *known;
        }
        return std::nullopt;
    }

private:
    std::vector<AttachedGauge>::iterator Find(const std::string& location) {
        return std::find_if(attached_.begin(), attached_.end(), [&](const AttachedGauge& g) {
            return platform::same_device_location(g.location, location);
        });
    }

    WatchListener& listener_;
    std::vector<AttachedGauge> attached_;
    std::deque<std::string> pending_;
    std::vector<platform::DeviceEvent> events_;  // kept, so that a long watch reuses its room
};

}  // namespace

WatchOutcome WatchGauges(const WatchPlan& plan, const CancelToken& cancel, WatchListener& listener) {
    WatchOutcome outcome;
    // The monitor first, the list second: a gauge attached in between is both, never neither.
    std::string why;
    const std::unique_ptr<platform::DeviceMonitor> monitor =
        platform::open_device_monitor(GAUGE_VENDOR_ID, why);
    if (!monitor) {
        outcome.error = Error(ErrorKind::CannotOpen, why);
        return outcome;
    }
    Result<std::vector<AttachedGauge>> first = ListAttachedGauges();
    if (!first) {
        outcome.error = std::move(first).error();
        return outcome;
    }
    listener.OnWatching(first->size());
    WatchState state(listener);
    state.TakeIn(std::move(*first));

    for (;;) {
        if (Status taken = state.TakeEvents(*monitor); !taken) {
            outcome.error = std::move(taken).error();
            return outcome;
        }
        // Between downloads a cancel ends the watch as it asked: nothing is half made.
        if (cancel.IsCancelled()) return outcome;
        if (std::optional<AttachedGauge> gauge = state.Next()) {
            DownloadJob job = plan.job;
            job.gauge = std::move(*gauge);
            listener.OnDownloadStarted(job.gauge);
            ++outcome.downloads;
            DownloadJobOutcome done = RunDownloadJob(job, cancel, listener);
            if (done.error) ++outcome.failed;
            listener.OnDownloadEnded(job.gauge, done);
            if (done.error && done.error->kind == ErrorKind::Cancelled) {
                outcome.error = std::move(done.error);
                return outcome;
            }
            if (plan.once) {
                // As one download ends: results published into an archive that could not take
                // them are still an output that failed.
                outcome.error = done.error ? std::move(done.error) : std::move(done.archive_error);
                return outcome;
            }
            continue;
        }
        std::vector<platform::Waitable> wakers{monitor->ready()};
        if (cancel.CanBeCancelled()) wakers.push_back(cancel.Event().waitable());
        if (platform::wait_any(wakers).status == platform::WaitStatus::Failed) {
            outcome.error = Error(ErrorKind::CannotOpen, "cannot wait for gauges");
            return outcome;
        }
    }
}

}  // namespace ombrix::inspection
