#include "lib/transport/packet_handler.h"

#include <iterator>

#include "lib/common/result_codes.h"
#include "lib/common/trace.h"
#include "lib/transport/data_responses.h"
#include "lib/transport/inter_packet_delay.h"
#include "lib/transport/process_state.h"

namespace ombrix {

CHandlerWnd::CHandlerWnd() { trace("%s: \n", "CHandlerWnd::CHandlerWnd"); }

CHandlerWnd::~CHandlerWnd() { trace("%s: \n", "CHandlerWnd::~CHandlerWnd"); }

int CHandlerWnd::OnDATPacketArrival() {
    static constexpr const char* kLabel = "CHandlerWnd::OnDATPacketArrival";
    int result = kResponseGoesOn;
    if (!m_pPacketList) return result;
    DATPacketList& list = *m_pPacketList;
    std::lock_guard<std::recursive_mutex> pass(list.Lock());
    for (unsigned t = 0; t < kRoutableTypes; ++t) {
        const auto type = static_cast<uint8_t>(t);
        auto pos = list.FindFirstPacket(type);
        while (pos != list.End()) {
            DATPacket packet;
            if (list.GetNext(&packet, pos, type) != DATPacketList::kNextPacketFound) break;
            // GetNext stopped right behind the packet it copied: take exactly that one out.
            list.RemoveAt(std::prev(pos));
            switch (type) {
                case KR41_PxData:
                    // A tester's packets may arrive out of order: once the last one has ended the
                    // response, a data packet handled after it in the same pass adds its bytes but
                    // does not take the end back. Nothing more would come to end it again.
                    if (HandleAdhesionData(*this, packet)) result = kResponseEnded;
                    break;
                case KR41_BatchDataRespStart:
                    m_strBatch.clear();
                    break;
                case KR41_BatchDataResp:
                    result = AppendPacketToBuffer(packet);
                    if (result < 0) {
                        trace("%s: line %d: AppendPacketToBuffer returned %d\n", kLabel, __LINE__, result);
                        return result;
                    }
                    break;
                case KR41_BatchDataRespEnd:
                    result = kResponseEnded;
                    break;
                case KR41_Progress:
                    OnProgress(*this, packet);
                    break;
                case KR41_DataRespStart:
                    OnDataRespStart(*this, packet);
                    break;
                case KR41_DataResp:
                    OnDataResp(*this, packet);
                    break;
                case KR41_DataRespEnd:
                    OnDataRespEnd(*this, packet);
                    break;
                default:
                    trace("%s: unknown message id\n", kLabel);
                    break;
            }
        }
    }
    return result;
}

int CHandlerWnd::AppendPacketToBuffer(const DATPacket& packet) {
    static constexpr const char* kLabel = "CHandlerWnd::AppendPacketToBuffer";
    if (packet.Type() != KR41_BatchDataResp) return kResponseGoesOn;
    const uint16_t p = packet.PacketNumber();
    const uint16_t e = m_nNextBatchDownloadReqPacket;
    if (p == e) {
        m_nNextBatchDownloadReqPacket = static_cast<uint16_t>(e + 1);  // 65535 wraps to 0
        m_strBatch.append(packet.PayloadText());
        return kResponseGoesOn;
    }
    trace("%s: out of sequence packet [%d] [%d]\n", kLabel, p, e);
    // Compared as signed numbers: with 0 expected, e - 1 is -1 and every other number is a gap.
    const int previous = static_cast<int>(e) - 1;
    if (p == previous) {
        trace("%s: line %d:packet->PacketNumber == m_nNextBatchDownloadReqPacket-1\n", kLabel, __LINE__);
        return kResponseGoesOn;
    }
    if (p < previous) {
        trace("%s: line %d:packet->PacketNumber < m_nNextBatchDownloadReqPacket-1... more serious (out of order?" "?)\n",
              kLabel, __LINE__);
        return kResponseGoesOn;
    }
    trace("%s: line %d:handleKR41PacketLoss packet->PacketNumber %d m_nNextBatchDownloadReqPacket %d\n",
          kLabel, __LINE__, p, e);
    handleKR41PacketLoss();
    // With the handshake the gauge sends the missing packets again; without it they are gone.
    return g_bHidHandshakeSupport.load() ? kResponseGoesOn : kResultPacketsLost;
}

bool HandleAdhesionData(CHandlerWnd& handler, const DATPacket& packet) {
    if (packet[2] == 0) {
        handler.m_nPxLastIndex = packet[5];
        handler.m_nPxUnitSize = packet[4];
        handler.m_PxData.insert(handler.m_PxData.end(), packet.data() + 1, packet.data() + 7);
        return false;
    }
    // A packet holds 60 data bytes, whatever its unit count and the unit size claim.
    size_t bytes = static_cast<size_t>(packet[4]) * static_cast<size_t>(handler.m_nPxUnitSize);
    if (bytes > kPayloadSize) bytes = kPayloadSize;
    handler.m_PxData.insert(handler.m_PxData.end(), packet.Payload(), packet.Payload() + bytes);
    return packet[2] == handler.m_nPxLastIndex;
}

}  // namespace ombrix
