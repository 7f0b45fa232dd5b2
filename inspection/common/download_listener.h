// What a face is told while the domain downloads a gauge: the progress to show, the library's and
// the converter's log lines, and the steps of a download that ends in results. Every method has an
// empty default, so that a face overrides what it shows and nothing else.
//
// Threads: OnProgress, OnDownloaded and OnWarning come from the thread that called the download
// (RunDownload, RunDownloadJob); OnLog may come from any thread of the download, at the same time
// as the others, and must guard what it touches. None may throw or call back into the download.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/common/log_sink.h"
#include "lib/transport/download_observer.h"

namespace ombrix::inspection {

struct ProgressSnapshot {
    std::optional<DownloadPhase> phase;      // none before the session has begun
    uint64_t bytes = 0;                      // received so far
    double seconds = 0;                      // since the session began talking to the gauge
    std::optional<ProgressTotals> totals;    // the gauge's last progress report
};

// What a finished transfer brought, before anything is made of it.
struct TransferSummary {
    std::string gauge;  // "thickness gauge 1001", "PX-M tester 812"
    uint64_t bytes = 0;
    double seconds = 0;
    bool no_tester_data = false;  // a tester that holds no tests said so
};

class DownloadListener {
public:
    virtual ~DownloadListener() = default;
    // Where the results are being made until they are published: a face that must end the
    // process at once removes it first.
    virtual void OnStaging(const std::filesystem::path&) {}
    // A few times a second while the transfer runs, and at each change of phase.
    virtual void OnProgress(const ProgressSnapshot&) {}
    // The transfer is done and saved; the results are made next.
    virtual void OnDownloaded(const TransferSummary&) {}
    // Something the person should know that does not stop the download (a rule that does not
    // apply to this gauge, say).
    virtual void OnWarning(const std::string&) {}
    // A line of the library or the converter for the host's developer.
    virtual void OnLog(LogLevel, std::string_view) {}
};

}  // namespace ombrix::inspection
