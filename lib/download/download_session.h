// A download session: everything one download uses, from the session lock to its result. Both
// exported downloads run one; they differ only as a SessionVariant says, and in what they do with
// the result.
//
// The session owns the output record, the three thread blocks, the events and the handshake flag
// (SessionCore, lib/transport/session_state.h); its threads get a reference to it. Run() returns
// what the gauge sent. The session lock and the gauge's own lock are held from Run() until End()
// or the session's destruction, so that what the caller does with the result (post-processing,
// the adhesion data file) is still done under them. Both locks belong to the thread that took
// them: End() (or the destruction) must happen on the thread that ran Run().
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/transport/download_observer.h"
#include "lib/transport/session_state.h"
#include "platform/hid.h"
#include "platform/lock_wait.h"
#include "platform/session_lock.h"

namespace ombrix {

struct SessionVariant {
    const char* label;  // trace label: the exported function's name
    struct Registration {
        uint8_t type;
        const char* failure_trace;  // "%s: line %d: ..."
    };
    std::vector<Registration> registrations;
    bool handshake_request;  // KR41_DataReq "krxx_hid_handshake_support" before the main request
    uint8_t main_request;
};

// What the gauge answered.
struct SessionResult {
    int32_t status = 0;  // 0, or negative: the session's failure (nothing below is kept then)
    std::string document;              // a batch response: the download document as sent
    std::vector<uint8_t> adhesion_data;  // an adhesion response: header bytes, then the data
};

class DownloadSession : public SessionCore {
public:
    // `observer` must outlive the session.
    explicit DownloadSession(DownloadObserver& observer) : SessionCore(observer) {}
    ~DownloadSession() { End(); }
    DownloadSession(const DownloadSession&) = delete;
    DownloadSession& operator=(const DownloadSession&) = delete;

    // Runs the download once. `device` is closed once the gauge has answered or the session was
    // cancelled, and left open on every other return (a wait for a lock given up among them).
    // `remove_file` (none: nothing) is deleted once the session lock is held. The session lock and
    // the gauge's own lock are waited for within `lock_wait`: a cancel there ends the session with
    // kResultCancelled, the deadline with kResultLockWaitTimedOut, both before anything is done.
    SessionResult Run(const SessionVariant& variant, platform::DeviceHandle device,
                      const std::optional<std::filesystem::path>& remove_file,
                      const platform::LockWaitLimit& lock_wait = {});
    // Lets go of the gauge's lock, then of the session lock; on the thread that ran Run().
    void End();

private:
    std::optional<platform::SessionLockGuard> session_held_;
    std::shared_ptr<platform::HidDevice> gauge_;
    std::optional<platform::DeviceLockGuard> gauge_held_;
};

// Deletes the file at `path` if it exists and may be written.
void RemoveStaleFile(const std::filesystem::path& path);

}  // namespace ombrix
