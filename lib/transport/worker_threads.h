// The two worker threads between the read thread and the session.
#pragma once

#include <cstdint>

#include "lib/transport/session_state.h"

namespace ombrix {

// Each works on its own block of `session` (worker1Info, worker2Info).
//
// Takes each report out of the read buffer, acknowledges batch packets (out of the session's
// writeInfo) when the gauge supports the handshake, and offers the packet to the queue. 0 after its stop event, kResultSendFailed
// when an acknowledgement cannot be sent, kResultWaitFailed when the read buffer's lock cannot be
// taken; both failures also set the session cancel event. Every end sets m_hExitEvent.
int32_t WorkerThread1(SessionCore& session);

// Runs a handler pass whenever packets were queued; when the response has ended (complete or
// failed) publishes the results in worker2Info and how it ended (m_nResult), stops the other two threads and sets
// the done event. On its stop event it publishes what it has and ends without the done event.
// Exit code 0; sets m_hExitEvent.
int32_t WorkerThread2(SessionCore& session);

}  // namespace ombrix
