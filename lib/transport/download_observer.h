// What a download tells whoever runs it, while it runs: where it stands, each report the gauge
// sent, the gauge's progress, what the user must be told, and log lines.
//
// A session is given one observer for its life. The exported download functions give it the
// adapter that keeps the exported behaviour (notification messages, message boxes, standard
// output); `ombrix` and the Python module give their own. Every callback has a do-nothing
// default, so an observer overrides only what it needs.
//
// Threads: each callback below names the thread that calls it. Callbacks of different threads
// may run at the same time, so an observer guards what they share. A callback must return soon
// (the read thread reads no further report meanwhile, and OnProgress holds the packet queue's
// lock, which worker thread 1 needs for the next packet), must not throw, and must not call into
// the session that calls it; it may cancel the download (fnTarnelCancelIO, SignalCancel).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/common/log_sink.h"

namespace ombrix {

enum class DownloadPhase {
    // another download (of this or another process) holds the session lock, or another process
    // (of any user) holds the gauge's own lock: nothing can arrive, and a cancel cannot reach
    // the session yet
    WaitingForSessionLock,
    WaitingForGauge,  // the session runs: requests sent, reports being received
    Finishing,        // the gauge has answered or the download was cancelled: saving, tear-down
};

// A gauge's progress report: `count` of `total_counts` chunks of its response are out.
struct ProgressTotals {
    uint32_t total_counts = 0;
    uint32_t count = 0;
};

// How far a download has come.
struct DownloadProgress {
    // The bytes of the gauge's response taken in so far: the download document's or the adhesion
    // data's own bytes, without the packets' headers and padding.
    uint64_t bytes = 0;
    // The totals of the gauge's last progress report; none before the first (adhesion testers
    // send none, and small batch responses end before the first).
    std::optional<ProgressTotals> totals;
};

// What the user must be told, beside the result (a message box for the exported functions).
enum class NoticeKind {
    DataFileNotOpened,  // "error opening file": an attempt to write the adhesion data file failed
    NoTesterData,       // "zero bytes in data buffer": the tester answered without any data
};

class DownloadObserver : public LogSink {
public:
    // The caller's thread (the one running the session), as the session moves on.
    virtual void OnPhase(DownloadPhase) {}
    // The read thread, after each report read from the gauge, before it is handed on.
    virtual void OnReportReceived() {}
    // Worker thread 2, whenever the response grew or a progress report came.
    virtual void OnProgress(const DownloadProgress&) {}
    // The caller's thread: `text` is the library's own words for the notice.
    virtual void OnNotice(NoticeKind, const std::string& /*text*/) {}
    // The caller's thread, once a download has ended well, just before the session returns.
    virtual void OnCompleted() {}
    // Any thread of the session (and post-processing on the caller's thread).
    void Log(LogLevel, std::string_view) override {}
};

}  // namespace ombrix
