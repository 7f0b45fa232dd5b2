// One download from a gauge, watched: the library's download runs on a thread of its own while
// this thread shows progress, notices a gauge that stopped answering, and cancels on request.
// What the download does reaches this thread through the session's observer (phase, reports,
// progress, notices, log lines); nothing of the library is polled.
//
// Cancelling goes through fnTarnelCancelIO from this ordinary thread, never from a signal handler,
// and waits until the download has returned. Two waits cannot be cancelled that way, because the
// library has not started the session yet: the wait for another download's session lock. A
// cancel or a --busy-timeout there ends with `stuck` set: the library's thread is still blocked,
// and the process must end without unwinding (std::_Exit) once its own output is removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/export/export_model.h"
#include "cli/gauge_listing.h"
#include "cli/progress_display.h"
#include "lib/transport/download_observer.h"
#include "platform/interrupt.h"

namespace ombrix::cli {

struct DownloadRequest {
    AttachedGauge gauge;
    GaugeFamily family = GaugeFamily::Thickness;
    UnitSystem units = UnitSystem::Metric;
    std::filesystem::path file;   // where the library saves the document or data file
    double stall_timeout_s = 15;  // 0: no limit
    double busy_timeout_s = 60;   // 0: no limit
    double timeout_s = 0;         // the transfer, from the gauge being asked; 0: no limit
};

enum class DownloadEnd {
    Done,       // the library returned success
    Failed,     // the library returned a failure (`result`)
    Cancelled,  // the user asked to stop
    Stalled,    // no report for stall_timeout_s; cancelled
    TimedOut,   // not finished timeout_s after the gauge was asked, reports or not; cancelled
    Busy,       // another download held the session lock for busy_timeout_s
    NotOpened,  // the gauge could not be opened
};

struct DownloadOutcome {
    DownloadEnd end = DownloadEnd::Failed;
    int32_t result = 0;                // what the library's download returned
    bool stuck = false;                // see above: end the process at once
    uint64_t bytes = 0;                // received
    double seconds = 0;                // from the start of the download to its end
    struct Notice {
        NoticeKind kind;
        std::string text;
    };
    std::vector<Notice> notices;       // what the library wanted to show in a message box
    // The library's log lines for the host's developer; kept, never shown by `ombrix`.
    std::vector<std::pair<LogLevel, std::string>> log;
    std::string open_problem;          // NotOpened: the system's reason and the remedy
};

// `also`, when given, is told everything the download tells (from the library's threads, see
// download_observer.h) besides this runner's own use of it; it must outlive the process's use of
// the library when the outcome is `stuck`.
DownloadOutcome RunDownload(const DownloadRequest& request, platform::InterruptWatch& interrupt,
                            ProgressDisplay& display, DownloadObserver* also = nullptr);

}  // namespace ombrix::cli
