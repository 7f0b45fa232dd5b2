// The download session both exported downloads share: the session lock, the queue, the events,
// the three threads, the request, the wait, cancellation and tear-down. The two downloads differ
// only as a SessionVariant says.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "platform/notify.h"

namespace ombrix {

// What the session does once the gauge has answered (the device is closed and the threads have
// ended by then).
struct SessionOutcome {
    bool end_now = false;  // return `status` at once: no unregistration, no end message
    int32_t status = 0;    // negative: the session's result
};

struct SessionVariant {
    const char* label;  // trace label: the exported function's name
    struct Registration {
        uint8_t type;
        const char* failure_trace;  // "%s: line %d: ..."
    };
    std::vector<Registration> registrations;
    bool handshake_request;  // KR41_DataReq "krxx_hid_handshake_support" before the main request
    uint8_t main_request;
    std::function<SessionOutcome()> take_result;
    // The result of a session that ended well.
    std::function<int32_t()> success_result;
};

// Runs one download. `device` is closed once the gauge has answered or the session was cancelled,
// and left open on every other return.
int32_t RunDownloadSession(const SessionVariant& variant, platform::DeviceHandle device,
                           const char* lpszRemoveFile, platform::NotifyTarget notify,
                           const uint32_t* notify_messages);

// Deletes the file at `path` (narrow text) if it exists and may be written; nothing for null.
void RemoveStaleFile(const char* path);

}  // namespace ombrix
