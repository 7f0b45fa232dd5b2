#include "lib/transport/process_state.h"

namespace ombrix {

// Constructed at load in this order and destroyed in the reverse order; nothing here creates a
// thread, an event or a device.
WriteInfo writeInfo;
ReadInfo readInfo;
Worker1Info worker1Info;
Worker2Info worker2Info;
platform::Event g_hSessionCancelEvent;
std::atomic<bool> g_bHidHandshakeSupport{false};

namespace {
std::mutex g_cancelSignalsLock;
}

CancelSignals current_cancel_signals() {
    std::lock_guard<std::mutex> lock(g_cancelSignalsLock);
    return CancelSignals{readInfo.m_hCancelEvent, worker1Info.m_hStopEvent,
                         worker2Info.m_hStopEvent, g_hSessionCancelEvent};
}

void install_cancel_signals(const CancelSignals& signals) {
    std::lock_guard<std::mutex> lock(g_cancelSignalsLock);
    readInfo.m_hCancelEvent = signals.read_cancel;
    worker1Info.m_hStopEvent = signals.worker1_stop;
    worker2Info.m_hStopEvent = signals.worker2_stop;
    g_hSessionCancelEvent = signals.session_cancel;
}

unsigned handle_bits(platform::DeviceHandle handle) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace ombrix
