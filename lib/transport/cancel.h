// Cancelling the running download: what fnTarnelCancelIO does, and what a session does itself once
// its cancel event has come.
#pragma once

namespace ombrix {

// Signals the read thread, both workers and the waiting session, in that order. False at the
// first signal that cannot be given; the rest are then not given.
bool SignalCancel();

}  // namespace ombrix
