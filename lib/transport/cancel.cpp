/*
 * Cancels by setting four events of the session that RunningSessionScope has registered. The lock
 * is held while they are set, so the scope's destructor cannot finish before the signalling has.
 */
#include "lib/transport/cancel.h"

#include <mutex>

namespace ombrix {

namespace {

// The cancel-signals lock and what it guards.
std::mutex g_cancelSignalsLock;
SessionCore* g_pRunningSession = nullptr;
bool g_bSessionHasRun = false;

}  // namespace

bool SignalCancel(SessionCore& session) {
    for (const platform::Event* e :
         {&session.readInfo.m_hCancelEvent, &session.worker1Info.m_hStopEvent,
          &session.worker2Info.m_hStopEvent, &session.m_hSessionCancelEvent}) {
        if (!e->set()) return false;
    }
    return true;
}

bool SignalCancel() {
    std::lock_guard<std::mutex> lock(g_cancelSignalsLock);
    // With no session registered, the answer is false before the first one has started and true
    // once one has ended.
    if (!g_pRunningSession) return g_bSessionHasRun;
    return SignalCancel(*g_pRunningSession);
}

RunningSessionScope::RunningSessionScope(SessionCore& session) {
    std::lock_guard<std::mutex> lock(g_cancelSignalsLock);
    g_pRunningSession = &session;
    g_bSessionHasRun = true;
}

RunningSessionScope::~RunningSessionScope() {
    std::lock_guard<std::mutex> lock(g_cancelSignalsLock);
    g_pRunningSession = nullptr;
}

}  // namespace ombrix
