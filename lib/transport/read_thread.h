// The read thread: reads one input report at a time from the gauge into ReadInfo's single buffer
// and hands it to worker thread 1.
#pragma once

#include <cstdint>

#include "lib/transport/session_state.h"

namespace ombrix {

// Exit code 0 after an orderly end, kResultInvalidHandle for an invalid device handle,
// kResultHidCapsUnreadable when the device's capabilities cannot be read, kResultWaitFailed when
// the buffer's lock cannot be taken; each failure also sets the session cancel event. Every end
// sets readInfo.m_hExitEvent. Tells the session's observer of every report read.
int32_t ReadThread(SessionCore& session);

}  // namespace ombrix
