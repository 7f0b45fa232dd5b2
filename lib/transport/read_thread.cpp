#include "lib/transport/read_thread.h"

#include <vector>

#include "lib/common/result_codes.h"
#include "lib/common/trace.h"

namespace ombrix {

namespace {

constexpr const char* kLabel = "ReadThread";

enum WaitIndex : size_t { kCancel = 0, kDisconnect = 1, kDeviceChange = 2, kRead = 3 };

enum class Next { ReadAgain, End };

}  // namespace

int32_t ReadThread(SessionCore& session) {
    ReadInfo* const info = &session.readInfo;
    trace("%s: enter m_hUSBDevice = 0x%x\n", kLabel, handle_bits(info->m_hUSBDevice));
    std::unique_lock<std::mutex> buffer(info->m_BufferLock, std::defer_lock);
    const auto end = [&](int32_t code) {
        if (code == 0) trace("%s: line %d: exiting\n", kLabel, __LINE__);
        if (buffer.owns_lock()) buffer.unlock();
        // A thread that cannot read at all ends the session, which would otherwise wait for a
        // cancel; the session returns this thread's code.
        if (code < 0) session.m_hSessionCancelEvent.set();
        info->m_hExitEvent.set();
        return code;
    };
    const auto device = platform::device_from_handle(info->m_hUSBDevice);
    // The wait sets are built once, not once per report; only the read's completion is taken
    // anew after each start, as a platform may tie it to the read in flight.
    std::vector<platform::Waitable> read_set{
        info->m_hCancelEvent.waitable(), info->m_hDisconnectEvent.waitable(),
        info->m_hDeviceChangeEvent.waitable(), platform::Waitable()};
    const std::vector<platform::Waitable> taken_set{info->m_hPacketTakenEvent.waitable(),
                                                    info->m_hCancelEvent.waitable()};

    for (;;) {
        info->m_Buffer.fill(0);
        if (info->m_hUSBDevice == platform::invalid_device_handle()) {
            trace("%s: pReadInfo->m_hUSBDevice == INVALID_HANDLE_VALUE line %d\n", kLabel, __LINE__);
            return end(kResultInvalidHandle);
        }
        // Fetched before every read, as the report length is.
        platform::HidCapabilities caps;
        if (!device || !device->capabilities(caps)) {
            trace("%s: HidD_GetPreparsedData error line %d\n", kLabel, __LINE__);
            return end(kResultHidCapsUnreadable);
        }

        // Without the lock a report could be read into the buffer while worker thread 1 copies
        // the last one out. A lock that cannot be taken is a fault: the thread ends, and the
        // session with it, as after a failed read (no read is in flight yet).
        try {
            buffer.lock();
        } catch (const std::system_error&) {
            trace("%s: %d Lock error \n", kLabel, __LINE__);
            return end(kResultWaitFailed);
        }
        const platform::IoStatus started = device->start_read(info->m_hReadEvent);
        trace("%s: Result [0x%x] dwError [0x%x]\n", kLabel, started.ok ? 1u : 0u, started.code);

        // A read that failed without an error code is still waited for, then treated as failed;
        // one that failed with an unexpected code is not waited for at all. Neither is a read of
        // a gauge that has gone (cable pulled, peer closed): no read is in flight then, nothing
        // sets the disconnect event, and waiting would hold the session until someone cancels it.
        // It fails as any other read does, and the session ends as cancelled.
        const bool unknown_failure = !started.ok && started.error == platform::IoError::None;
        const bool wait = started.ok || unknown_failure ||
                          started.error == platform::IoError::Pending;
        platform::WaitResult result{platform::WaitStatus::Failed, 0};
        if (wait) {
            read_set[kRead] = device->read_completion();
            for (;;) {
                result = platform::wait_any(read_set);
                if (result.status != platform::WaitStatus::Signalled ||
                    (result.index != kDisconnect && result.index != kDeviceChange)) {
                    break;
                }
                // Nothing sets these two; should one come, the read in flight still owns the
                // buffer, so the thread goes on waiting for it rather than start another.
                trace(result.index == kDisconnect ? "%s: line %d: wait_object_0+1 (disconnect)\n"
                                                  : "%s: line %d: wait_object_0+2 (device change)\n",
                      kLabel, __LINE__);
            }
        }
        if (!wait || unknown_failure) {
            trace("%s: line %d: unknown error code after ReadFile GetLastError() = 0x%x \n", kLabel,
                  __LINE__, started.code);
            trace("m_hUSBDevice = 0x%x\n", handle_bits(info->m_hUSBDevice));
            result = platform::WaitResult{platform::WaitStatus::Failed, 0};
        }

        if (result.status == platform::WaitStatus::Failed) {
            trace("%s: line %d : WAIT_FAILED GetLastError() 0x%x\n", kLabel, __LINE__, started.code);
            device->cancel_io();
            session.m_hSessionCancelEvent.set();
            return end(0);
        }
        if (result.status != platform::WaitStatus::Signalled) {
            trace("%s: line %d unhandled message [0x%x]\n", kLabel, __LINE__,
                  static_cast<unsigned>(result.index));
            return end(0);
        }
        if (result.index == kCancel) {
            trace("%s: line %d: wait_object_0+0 (cancel)\n", kLabel, __LINE__);
            device->cancel_io();
            return end(0);
        }

        // The report has arrived: hand it over.
        trace("%s: wait_object_0+3 (read)\n", kLabel);
        uint32_t bytes = 0;
        const bool read_ok = device->read_result(info->m_Buffer, bytes);
        info->m_dwBytesRead = bytes;
        trace("%s: bRes = %d\n", kLabel, read_ok ? 1 : 0);
        trace("%s: type %x index %x \n", kLabel, info->m_Buffer[1],
              static_cast<unsigned>(info->m_Buffer[3] | (info->m_Buffer[4] << 8)));
        if (buffer.owns_lock()) buffer.unlock();

        session.m_Observer.OnReportReceived();
        info->m_hPacketReadyEvent.set();

        const platform::WaitResult taken = platform::wait_any(taken_set);
        if (taken.status == platform::WaitStatus::Signalled && taken.index == 1) {
            device->cancel_io();
            return end(0);
        }
        if (taken.status != platform::WaitStatus::Signalled) {
            trace("%s: line %d: WAIT_FAILED \n", kLabel, __LINE__);
        }
    }
}

}  // namespace ombrix
