// Cancelling the running download: what fnTarnelCancelIO does, and what a session does itself once
// its cancel event has come.
//
// fnTarnelCancelIO takes no argument and may come from any thread at any time, so the one session
// running in this process is reachable through a single process-wide pointer, read and written
// under the cancel-signals lock. The session sets it once its events exist and clears it before
// they go; a cancel holds the lock while it signals, so it never signals a session that is ending.
#pragma once

#include "lib/transport/session_state.h"

namespace ombrix {

// Signals the session's read thread, both workers and the session itself, in that order. False at
// the first signal that cannot be given; the rest are then not given.
bool SignalCancel(SessionCore& session);

// Cancels the running session. Without one: true when a session has run in this process before
// (the cancel comes too late and changes nothing), false before the first.
bool SignalCancel();

// Makes `session` the running session for the scope's life. The caller holds the session lock,
// so no two scopes overlap.
class RunningSessionScope {
public:
    explicit RunningSessionScope(SessionCore& session);
    ~RunningSessionScope();
    RunningSessionScope(const RunningSessionScope&) = delete;
    RunningSessionScope& operator=(const RunningSessionScope&) = delete;
};

}  // namespace ombrix
