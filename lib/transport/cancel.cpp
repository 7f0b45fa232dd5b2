#include "lib/OmbrixDll.h"
#include "lib/transport/process_state.h"

// Signals the read thread, both workers and the waiting session, in that order. Every event is
// held by shared handle, so a cancel that comes after the download has ended only sets events
// nobody waits on any more.
int32_t fnTarnelCancelIO() {
    const ombrix::CancelSignals s = ombrix::current_cancel_signals();
    for (const platform::Event* e : {&s.read_cancel, &s.worker1_stop, &s.worker2_stop,
                                     &s.session_cancel}) {
        if (!e->set()) return -1;
    }
    return 0;
}
