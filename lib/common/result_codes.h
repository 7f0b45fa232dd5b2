// The library's result codes.
//
// Every operation of OmbrixDll returns a 32-bit signed int: a negative value is one of the
// failures below, anything else is success (the download functions return the length of what they
// received). Callers, the transport and the sessions all name failures through these constants.
#pragma once

#include <cstdint>

namespace ombrix {

inline constexpr int32_t kResultOk = 0;

// The download document is not well-formed XML, or the post-processed document could not be saved.
inline constexpr int32_t kResultDocumentFailed = -100;
// The device handle passed in is not a valid handle.
inline constexpr int32_t kResultInvalidHandle = -101;
// The session was cancelled, by the caller or by the read thread after a failed read.
inline constexpr int32_t kResultCancelled = -102;
// The post-processing of the download document failed.
inline constexpr int32_t kResultPostProcessingFailed = -103;

// A packet type could not be registered with the packet queue.
inline constexpr int32_t kResultRegistrationFailed = -201;
// A session thread could not be created.
inline constexpr int32_t kResultThreadNotCreated = -202;
// A request could not be sent or a packet type could not be unregistered; also worker thread 1's
// exit code when an acknowledgement cannot be sent.
inline constexpr int32_t kResultSendFailed = -203;
// Waiting for the gauge's answer failed.
inline constexpr int32_t kResultWaitFailed = -204;
// The HID capabilities of the device could not be read (read thread).
inline constexpr int32_t kResultHidCapsUnreadable = -205;
// Batch packets were lost and the gauge does not support the handshake that would recover them.
inline constexpr int32_t kResultPacketsLost = -206;
// The session lock could not be created.
inline constexpr int32_t kResultSessionLockFailed = -207;

}  // namespace ombrix
