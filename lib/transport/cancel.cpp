#include "lib/transport/cancel.h"

#include "lib/transport/process_state.h"

namespace ombrix {

// Every event is held by shared handle, so a cancel that comes after the download has ended only
// sets events nobody waits on any more.
bool SignalCancel() {
    const CancelSignals s = current_cancel_signals();
    for (const platform::Event* e : {&s.read_cancel, &s.worker1_stop, &s.worker2_stop,
                                     &s.session_cancel}) {
        if (!e->set()) return false;
    }
    return true;
}

}  // namespace ombrix
