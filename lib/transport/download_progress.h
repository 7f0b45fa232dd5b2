// What a host that links the library's internal libraries can watch of the download under way in
// its process: where the session stands, and the totals of the gauge's last progress report.
//
// The exported interface tells a host only that a report arrived (message [1]). A tool that shows
// a bar, or that decides when a gauge has stopped answering, needs two more facts: whether the
// download is still waiting for another one to release the session lock (nothing can arrive then,
// and fnTarnelCancelIO cannot reach it yet), and how far the gauge says it is. Both are written by
// the library's own threads and may be read from any thread at any time; nothing here changes
// what a download does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrix {

enum class DownloadPhase {
    Idle,                   // no download runs in this process
    // another download (of this or another process) holds the session lock, or another
    // process (of any user) holds the gauge's own lock
    WaitingForSessionLock,
    WaitingForGauge,        // the session runs: requests sent, reports being received
    Finishing,  // the gauge has answered or the download was cancelled: saving, tear-down
};

DownloadPhase CurrentDownloadPhase();
// Set by the download session as it moves on.
void SetDownloadPhase(DownloadPhase phase);

// Holds a phase for a download session's life; Idle again when the session returns.
class DownloadPhaseScope {
public:
    explicit DownloadPhaseScope(DownloadPhase first) { SetDownloadPhase(first); }
    ~DownloadPhaseScope() { SetDownloadPhase(DownloadPhase::Idle); }
    DownloadPhaseScope(const DownloadPhaseScope&) = delete;
    DownloadPhaseScope& operator=(const DownloadPhaseScope&) = delete;
};

// A gauge's progress report: `count` of `total_counts` chunks of its response are out.
struct ProgressTotals {
    uint32_t total_counts = 0;
    uint32_t count = 0;
};

// The totals of the last progress report of the current download; none before the first one
// (adhesion testers send none, and small batch responses end before the first).
std::optional<ProgressTotals> LastProgressTotals();
// Reads a KR41_Progress payload: a "progress" element whose "total_counts" and "count" are child
// elements or, where they would not fit one packet, attributes. A report that does not give both
// numbers, or gives a count above the total, is ignored.
void RecordProgressReport(std::string_view payload_text);
// Forgets the totals and the bytes received; every download starts without any.
void ForgetProgressTotals();

// The bytes of the gauge's response taken in so far by the current download: the download
// document's or the adhesion data's own bytes, without the packets' headers and padding.
uint64_t ReceivedResponseBytes();
void AddReceivedResponseBytes(uint64_t bytes);

}  // namespace ombrix
