// The read thread: reads one input report at a time from the gauge into ReadInfo's single buffer
// and hands it to worker thread 1.
#pragma once

#include <cstdint>

#include "lib/transport/process_state.h"

namespace ombrix {

// Exit code 0 after an orderly end, -101 for an invalid device handle, -205 when the device's
// capabilities cannot be read; the two failures also set the session cancel event. Every end sets
// info->m_hExitEvent.
int32_t ReadThread(ReadInfo* info);

}  // namespace ombrix
