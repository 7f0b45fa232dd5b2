// The library's result codes, under the names the library's code uses.
//
// Every operation of OmbrixDll returns a 32-bit signed int: a negative value is one of the
// failures below, anything else is success (the download functions return the length of what they
// received). The values are the public OMBRIX_E_ constants of the exported header, so that a host
// and the library can never disagree on a number.
#pragma once

#include <cstdint>

#include "lib/OmbrixDll.h"

namespace ombrix {

inline constexpr int32_t kResultOk = 0;

// The download document is not well-formed XML, or the post-processed document could not be saved.
inline constexpr int32_t kResultDocumentFailed = OMBRIX_E_DOCUMENT_FAILED;
// The device handle passed in is not a valid handle.
inline constexpr int32_t kResultInvalidHandle = OMBRIX_E_INVALID_HANDLE;
// The session was cancelled, by the caller or by the read thread after a failed read.
inline constexpr int32_t kResultCancelled = OMBRIX_E_CANCELLED;
// The post-processing of the download document failed.
inline constexpr int32_t kResultPostProcessingFailed = OMBRIX_E_POST_PROCESSING_FAILED;

// A packet type could not be registered with the packet queue.
inline constexpr int32_t kResultRegistrationFailed = OMBRIX_E_REGISTRATION_FAILED;
// A session thread could not be created.
inline constexpr int32_t kResultThreadNotCreated = OMBRIX_E_THREAD_NOT_CREATED;
// A request could not be sent or a packet type could not be unregistered; also worker thread 1's
// exit code when an acknowledgement cannot be sent.
inline constexpr int32_t kResultSendFailed = OMBRIX_E_SEND_FAILED;
// Waiting for the gauge's answer failed; also the read thread's exit code when it cannot take the
// read buffer's lock.
inline constexpr int32_t kResultWaitFailed = OMBRIX_E_WAIT_FAILED;
// The HID capabilities of the device could not be read (read thread).
inline constexpr int32_t kResultHidCapsUnreadable = OMBRIX_E_HID_CAPS_UNREADABLE;
// Batch packets were lost and the gauge does not support the handshake that would recover them.
inline constexpr int32_t kResultPacketsLost = OMBRIX_E_PACKETS_LOST;
// The session lock could not be created.
inline constexpr int32_t kResultSessionLockFailed = OMBRIX_E_SESSION_LOCK_FAILED;

// Every failure above, in the order of the exported header. The header's OMBRIX_E_ constants are
// the one list: a test reads them from lib/OmbrixDll.h and fails when this table, ombrix's words
// (inspection/common/result_words.cpp) or the manual page OmbrixDll(3) misses one.
inline constexpr int32_t kFailureCodes[] = {
    kResultDocumentFailed,    kResultInvalidHandle,      kResultCancelled,
    kResultPostProcessingFailed,
    kResultRegistrationFailed, kResultThreadNotCreated,  kResultSendFailed,
    kResultWaitFailed,        kResultHidCapsUnreadable,  kResultPacketsLost,
    kResultSessionLockFailed,
};

}  // namespace ombrix
