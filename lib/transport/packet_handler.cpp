#include "lib/transport/packet_handler.h"

#include <algorithm>
#include <iterator>

#include "base/gauge_catalogue.h"
#include "lib/common/result_codes.h"
#include "lib/common/trace.h"
#include "lib/transport/data_responses.h"
#include "lib/transport/download_progress.h"

namespace ombrix {

static_assert(6 + 255 * kPayloadSize < kMaxResponseBytes);
// Converters refuse data files holding more tests than this assembly can give.
static_assert(kPayloadSize == kAdhesionPacketDataBytes && kAdhesionDataPackets == 255);

CHandlerWnd::CHandlerWnd(std::atomic<bool>& handshake, DownloadObserver& observer)
    : m_bHidHandshakeSupport(handshake), m_Observer(observer) {
    trace("%s: \n", "CHandlerWnd::CHandlerWnd");
}

CHandlerWnd::CHandlerWnd() : CHandlerWnd(m_bOwnHandshake, m_NoObserver) {}

void CHandlerWnd::AddResponseBytes(uint64_t bytes) {
    m_Progress.bytes += bytes;
    m_Observer.OnProgress(m_Progress);
}

void CHandlerWnd::SetProgressTotals(const ProgressTotals& totals) {
    m_Progress.totals = totals;
    m_Observer.OnProgress(m_Progress);
}

CHandlerWnd::~CHandlerWnd() { trace("%s: \n", "CHandlerWnd::~CHandlerWnd"); }

int CHandlerWnd::OnDATPacketArrival() {
    static constexpr const char* kLabel = "CHandlerWnd::OnDATPacketArrival";
    int result = kResponseGoesOn;
    if (!m_pPacketList) return result;
    DATPacketList& list = *m_pPacketList;
    std::lock_guard<std::recursive_mutex> pass(list.Lock());
    bool adhesion_data = false;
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
                    // Binary data: the bytes it adds to the tester's data count (its byte 2 is
                    // an index, not a length).
                    AddResponseBytes(AdhesionPacketBytes(*this, packet));
                    HandleAdhesionData(*this, packet);
                    adhesion_data = true;
                    break;
                case KR41_BatchDataRespStart:
                    // A new response starts afresh: nothing of an earlier one (chunks of a
                    // response that went to another host, say) may count toward it.
                    m_strBatch.clear();
                    m_nNextBatchDownloadReqPacket = 0;
                    ForgetProgress();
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
                    if (!OnDataResp(*this, packet)) {
                        trace("%s: line %d: data response too long\n", kLabel, __LINE__);
                        return kResultPacketsLost;
                    }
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
    // A tester's packets may overtake each other: the data is judged once the whole pass is in,
    // so that the last packet and one it overtook, handled in the same pass, make a whole response.
    if (adhesion_data) {
        const int assembled = AssembleAdhesionData();
        if (assembled < 0) {
            trace("%s: line %d: adhesion data packet missing\n", kLabel, __LINE__);
            return assembled;
        }
        if (assembled == kResponseEnded) {
            // Exactly what was put together, whatever came twice or early on the way.
            m_Progress.bytes = m_PxData.size();
            m_Observer.OnProgress(m_Progress);
            result = kResponseEnded;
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
        const std::string_view text = packet.PayloadText();
        if (text.size() > kMaxResponseBytes - m_strBatch.size()) {
            trace("%s: line %d: response longer than %u bytes\n", kLabel, __LINE__,
                  static_cast<unsigned>(kMaxResponseBytes));
            std::string().swap(m_strBatch);
            return kResultPacketsLost;
        }
        m_nNextBatchDownloadReqPacket = static_cast<uint16_t>(e + 1);  // 65535 wraps to 0
        m_strBatch.append(text);
        AddResponseBytes(text.size());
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
    // With the handshake the gauge sends the missing packets again; without it they are gone.
    return m_bHidHandshakeSupport.load() ? kResponseGoesOn : kResultPacketsLost;
}

size_t AdhesionPacketBytes(const CHandlerWnd& handler, const DATPacket& packet) {
    if (handler.m_bPxEnded) return 0;
    // While the data comes in: the header's six bytes open it, a data packet carries its units of
    // the header's size (one that overtook its header counts as a whole payload). Once put
    // together, the data's own size is taken.
    if (packet[2] == 0) return handler.m_bPxHeader ? 0 : 6;
    const size_t unit_size = handler.m_bPxHeader ? static_cast<size_t>(handler.m_nPxUnitSize)
                                                 : kPayloadSize;
    return std::min<size_t>(static_cast<size_t>(packet[4]) * unit_size, kPayloadSize);
}

void HandleAdhesionData(CHandlerWnd& handler, const DATPacket& packet) {
    static constexpr const char* kLabel = "HandleAdhesionData";
    if (handler.m_bPxEnded) return;
    const uint8_t index = packet[2];
    if (index == 0) {
        // The first header fixes the unit size and the last index; a repeated or different one
        // would shift or cut the data.
        if (handler.m_bPxHeader) {
            trace("%s: line %d: second header ignored\n", kLabel, __LINE__);
            return;
        }
        handler.m_bPxHeader = true;
        handler.m_nPxLastIndex = packet[5];
        handler.m_nPxUnitSize = packet[4];
        handler.m_PxData.insert(handler.m_PxData.end(), packet.data() + 1, packet.data() + 7);
        return;
    }
    if (handler.m_bPxHeader && index > handler.m_nPxLastIndex) {
        trace("%s: line %d: index %d beyond the last\n", kLabel, __LINE__, index);
        return;
    }
    if (handler.m_PxPackets.empty()) handler.m_PxPackets.resize(256, DATPacket{});
    DATPacket& slot = handler.m_PxPackets[index];
    if (slot.Type() != 0) {
        trace("%s: line %d: index %d again\n", kLabel, __LINE__, index);
        return;
    }
    // Kept whole: a packet that came before the header is sized by the header's unit size.
    slot = packet;
}

int CHandlerWnd::AssembleAdhesionData() {
    const auto last = static_cast<size_t>(m_nPxLastIndex);
    if (m_bPxEnded || !m_bPxHeader || last == 0 || m_PxPackets.empty() ||
        m_PxPackets[last].Type() == 0) {
        return kResponseGoesOn;
    }
    m_bPxEnded = true;
    for (size_t i = 1; i < last; ++i) {
        if (m_PxPackets[i].Type() == 0) {
            std::vector<uint8_t>().swap(m_PxData);
            std::vector<DATPacket>().swap(m_PxPackets);
            return kResultPacketsLost;
        }
    }
    for (size_t i = 1; i <= last; ++i) {
        const DATPacket& p = m_PxPackets[i];
        // A packet holds 60 data bytes, whatever its unit count and the unit size claim.
        size_t bytes = static_cast<size_t>(p[4]) * static_cast<size_t>(m_nPxUnitSize);
        if (bytes > kPayloadSize) bytes = kPayloadSize;
        m_PxData.insert(m_PxData.end(), p.Payload(), p.Payload() + bytes);
    }
    std::vector<DATPacket>().swap(m_PxPackets);
    return kResponseEnded;
}

}  // namespace ombrix
