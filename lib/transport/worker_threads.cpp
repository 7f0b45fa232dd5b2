#include "lib/transport/worker_threads.h"

#include <vector>

#include "lib/common/result_codes.h"
#include "lib/common/trace.h"
#include "lib/transport/output_reports.h"
#include "lib/transport/packet_handler.h"
#include "lib/transport/packet_queue.h"

namespace ombrix {

namespace {

bool is_batch_packet(uint8_t type) {
    return type == KR41_BatchDataRespStart || type == KR41_BatchDataResp ||
           type == KR41_BatchDataRespEnd;
}

}  // namespace

int32_t WorkerThread1(SessionCore& session) {
    static constexpr const char* kLabel = "WorkerThread1";
    Worker1Info* const info = &session.worker1Info;
    const auto end = [&session, info](int32_t code) {
        // No further report is taken after a failure: the session ends now, with this thread's
        // code, rather than wait for a cancel.
        if (code < 0) session.m_hSessionCancelEvent.set();
        info->m_hExitEvent.set();
        return code;
    };
    const std::vector<platform::Waitable> wait_set{info->m_hPacketReadyEvent.waitable(),
                                                   info->m_hStopEvent.waitable()};
    for (;;) {
        trace("%s: 1\n", kLabel);
        const platform::WaitResult r = platform::wait_any(wait_set);
        trace("%s: 2\n", kLabel);
        if (r.status != platform::WaitStatus::Signalled) {
            trace("%s: line %d: WAIT_FAILED \n", kLabel, __LINE__);
            continue;
        }
        if (r.index == 1) {
            trace("%s: line %d: exiting\n", kLabel, __LINE__);
            return end(0);
        }

        DATPacket packet;
        {
            // Copying without the lock could take a report the read thread is still writing: a
            // lock that cannot be taken ends the thread, and the session as after a failed read.
            std::unique_lock<std::mutex> lock(*info->m_pBufferLock, std::defer_lock);
            try {
                lock.lock();
            } catch (const std::system_error&) {
                trace("%s: Lock error line %d\n", kLabel, __LINE__);
                return end(kResultWaitFailed);
            }
            std::copy(info->m_pBuffer->begin(), info->m_pBuffer->end(), packet.data());
            info->m_pBuffer->fill(0);
        }
        info->m_hPacketTakenEvent.set();

        // The gauge waits for an acknowledgement of every batch packet, repeats and packets
        // after a gap included, once it has confirmed the handshake.
        if (info->m_hUSBDevice != nullptr && is_batch_packet(packet.Type()) &&
            session.m_bHidHandshakeSupport.load()) {
            trace("%s: send ack 0x%x packet num 0x%x\n", kLabel, packet.Type(), packet.PacketNumber());
            if (TphidSendSinglePacket(session.writeInfo, KR41_Ack, 4, packet.data() + 1) == kPacketNotSent) {
                trace("%s: line %d: TphidSendSinglePacket error \n", kLabel, __LINE__);
                return end(kResultSendFailed);
            }
        }
        if (info->m_pPacketList->InsertPacket(packet)) info->m_hPacketQueuedEvent.set();
    }
}

int32_t WorkerThread2(SessionCore& session) {
    static constexpr const char* kLabel = "WorkerThread2";
    Worker2Info* const info = &session.worker2Info;
    int32_t code = 0;
    {
        CHandlerWnd handler(session.m_bHidHandshakeSupport, session.m_Observer);
        handler.m_pPacketList = info->m_pPacketList;
        // The results are copied out once, when the response has ended or the thread stops:
        // nobody reads them earlier, and copying a growing text after every pass would make a
        // large download quadratic. Nothing of a response that failed is handed on.
        const auto publish = [&](int result) {
            info->m_nResult = result;
            if (result < 0) {
                std::string().swap(info->m_strBatchXml);
                std::vector<uint8_t>().swap(info->m_PxData);
                return;
            }
            info->m_strBatchXml = handler.m_strBatch;
            info->m_PxData = handler.m_PxData;
        };
        const std::vector<platform::Waitable> wait_set{info->m_hPacketQueuedEvent.waitable(),
                                                       info->m_hStopEvent.waitable()};
        for (;;) {
            trace("%s: 1\n", kLabel);
            const platform::WaitResult r = platform::wait_any(wait_set);
            trace("%s: 2\n", kLabel);
            if (r.status != platform::WaitStatus::Signalled) {
                trace("%s line %d: WAIT_FAILED\n", kLabel, __LINE__);
                continue;
            }
            if (r.index == 1) {
                trace("%s: line %d: WAIT_OBJECT_0+1\n", kLabel, __LINE__);
                publish(0);
                break;
            }
            const int result = handler.OnDATPacketArrival();
            if (result == CHandlerWnd::kResponseEnded || result < 0) {
                if (result < 0) {
                    trace("%s: line %d: WAIT_OBJECT_0+0 failed OnDATPacketArrival\n", kLabel, __LINE__);
                }
                publish(result);
                info->m_hStopReadEvent.set();
                info->m_hStopWorker1Event.set();
                info->m_hDoneEvent.set();
                break;
            }
        }
        trace("%s: line %d: exiting\n", kLabel, __LINE__);
    }
    info->m_hExitEvent.set();
    return code;
}

}  // namespace ombrix
