// One download from a gauge, watched: the library's download runs on a thread of its own while
// the calling thread tells the listener the progress, notices a gauge that stopped answering, and
// cancels when the token says so. What the download does reaches this thread through the
// session's observer (phase, reports, progress, notices, log lines); nothing of the library is
// polled.
//
// Cancelling goes through fnTarnelCancelIO from this ordinary thread, never from a signal handler,
// and waits until the download has returned. Before the session has started (while it waits for
// another download's session lock, or for the gauge's own lock) the library watches the token's
// event and the busy limit itself: a cancel or the limit there ends the download at once, with
// nothing done. Every return has the library's thread ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inspection/common/cancel_token.h"
#include "inspection/common/download_listener.h"
#include "inspection/common/error.h"
#include "inspection/export/export_model.h"
#include "inspection/gauges/gauge_listing.h"
#include "lib/transport/download_observer.h"

namespace ombrix::inspection {

struct DownloadRequest {
    AttachedGauge gauge;
    GaugeFamily family = GaugeFamily::Thickness;
    UnitSystem units = UnitSystem::Metric;
    std::filesystem::path file;   // where the library saves the document or data file
    double stall_timeout_s = 15;  // 0: no limit
    double busy_timeout_s = 60;   // 0: no limit
    double timeout_s = 0;         // the transfer, from the gauge being asked; 0: no limit
};

struct DownloadOutcome {
    // None: the document or data file is saved at the request's `file`. Stalled, TimedOut and
    // Busy name no option: a face adds how its limit is set.
    std::optional<Error> error;
    uint64_t bytes = 0;                // received
    double seconds = 0;                // from the start of the download to its end
    struct Notice {
        NoticeKind kind;
        std::string text;
    };
    std::vector<Notice> notices;       // what the library wanted to show in a message box
    // The library's log lines for the host's developer (also told to the listener's OnLog).
    std::vector<std::pair<LogLevel, std::string>> log;

    // The library's words for a notice of this kind, when the download gave one.
    const std::string* Noticed(NoticeKind kind) const;
};

// "thickness gauge 1001", "PX-M tester 812".
std::string GaugeWords(const AttachedGauge& gauge);

DownloadOutcome RunDownload(const DownloadRequest& request, const CancelToken& cancel,
                            DownloadListener& listener);

}  // namespace ombrix::inspection
