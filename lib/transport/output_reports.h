// Sending to the gauge: one 65-byte output report at a time out of a session's writeInfo.
#pragma once

#include <cstdint>
#include <mutex>

#include "lib/transport/session_state.h"

namespace ombrix {

// Held by every sender from building the report until its write is over. A gauge may answer a
// request before the session's WriteFunc has returned, and worker thread 1 acknowledges at once:
// without it the acknowledgement would be built in the report a pending write still reads.
std::unique_lock<std::mutex> LockOutputReport(WriteInfo& info);

// What TphidSendSinglePacket returns.
inline constexpr int kPacketSent = 0;      // handed to WriteFunc
inline constexpr int kPacketNotSent = -1;  // no device is set: nothing is written

// Builds the report (type, length clamped to 60, payload or zeros) in `info` and writes it.
// Whether the write itself succeeded does not show: a lost report shows as a missing answer.
int TphidSendSinglePacket(WriteInfo& info, uint8_t type, uint8_t length, const uint8_t* data);

// What WriteFunc returns.
inline constexpr int kWriteCompleted = 1;
inline constexpr int kWriteFailed = 0;

// Writes info->m_OutputReport to info->m_hUSBDevice: kWriteCompleted when the write completed
// within 20 polls 1 ms apart; otherwise the write is cancelled and waited for, and kWriteFailed.
int WriteFunc(WriteInfo* info);

}  // namespace ombrix
