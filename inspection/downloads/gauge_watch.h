// Gauges downloaded as they are attached, for an inspection station where people drop their
// gauges and want no command per gauge: every gauge attached while the watch runs, and every one
// attached when it starts, is downloaded once per attachment into results (and the archive) as
// RunDownloadJob makes them.
//
// The watch hears of gauges from the platform's device monitor, never by listing again and again.
// It keeps what it knows of each attached gauge by where it is attached; a gauge that is detached
// is forgotten, so that its next attachment is downloaded again, and a download that failed (a
// gauge that cannot be opened, one unplugged in the middle, the gauges busy beyond the limit) is
// tried again at that next attachment, not before. Downloads run one at a time, in the order the
// gauges came, on the calling thread; a gauge attached and detached again while another is
// downloaded is never downloaded.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "inspection/common/cancel_token.h"
#include "inspection/common/download_listener.h"
#include "inspection/common/error.h"
#include "inspection/downloads/download_job.h"
#include "inspection/gauges/gauge_listing.h"

namespace ombrix::inspection {

struct WatchPlan {
    // What each download makes, as one `ombrix download` would; the gauge is filled in for each.
    DownloadJob job;
    bool once = false;  // end after the first download, however it ends
};

// What a face is told while gauges are watched. The DownloadListener's methods tell of the
// download that runs (between OnDownloadStarted and OnDownloadEnded). All come from the thread
// that called WatchGauges, but OnLog (see DownloadListener).
class WatchListener : public DownloadListener {
public:
    // The monitor listens; `attached` gauges of our vendor are there already (each is told as
    // attached next).
    virtual void OnWatching(size_t attached) { (void)attached; }
    virtual void OnAttached(const AttachedGauge&) {}
    // A gauge of a kind that is not downloaded here: told once per attachment, left alone.
    virtual void OnNotDownloaded(const AttachedGauge&, const Error&) {}
    virtual void OnDetached(const AttachedGauge&) {}
    virtual void OnDownloadStarted(const AttachedGauge&) {}
    // The download ended: its error, or the folder published (and the archive's answer).
    virtual void OnDownloadEnded(const AttachedGauge&, const DownloadJobOutcome&) {}
};

struct WatchOutcome {
    // None: the watch was cancelled between downloads, or (once) its download succeeded.
    // Cancelled: cancelled during a download, whose results were removed. CannotOpen: the gauges
    // cannot be watched or listed (the simulator went away). Once: the download's own error, or
    // the archive's when only the archive failed.
    std::optional<Error> error;
    size_t downloads = 0;  // begun
    size_t failed = 0;     // of those, ended with an error
};

WatchOutcome WatchGauges(const WatchPlan& plan, const CancelToken& cancel, WatchListener& listener);

}  // namespace ombrix::inspection
