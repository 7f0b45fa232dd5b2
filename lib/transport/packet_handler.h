// The handler side of a download: CHandlerWnd lives on worker thread 2 for one download, takes
// the queued packets out type by type and puts the responses back together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/transport/packet.h"
#include "lib/transport/packet_queue.h"

namespace ombrix {

class CHandlerWnd {
public:
    CHandlerWnd();
    ~CHandlerWnd();
    CHandlerWnd(const CHandlerWnd&) = delete;
    CHandlerWnd& operator=(const CHandlerWnd&) = delete;

    // What a pass returns (besides kResultPacketsLost, when the batch text cannot be completed).
    static constexpr int kResponseGoesOn = 0;
    static constexpr int kResponseEnded = 1;  // complete: its end was handled in this pass

    // One pass over the queue, holding its lock throughout: for each type 0 to 74 in turn, every
    // queued packet of that type is taken out and handled once, in order of arrival.
    int OnDATPacketArrival();

    // Adds a KR41_BatchDataResp chunk to m_strBatch if it carries the expected number.
    // kResponseGoesOn, or kResultPacketsLost for a gap when the gauge does not support the
    // handshake. Other types are ignored.
    int AppendPacketToBuffer(const DATPacket& packet);

    DATPacketList* m_pPacketList = nullptr;
    std::string m_strData;   // the data response being received
    std::string m_strBatch;  // the batch response: the download document
    std::vector<uint8_t> m_PxData;
    int32_t m_nPxLastIndex = 0;
    int32_t m_nPxUnitSize = 0;
    uint16_t m_nNextBatchDownloadReqPacket = 0;
};

// Adhesion data (KR41_PxData): a header packet (index 0: unit size, last index) and indexed data
// packets. True when `packet` was the last data packet.
bool HandleAdhesionData(CHandlerWnd& handler, const DATPacket& packet);

}  // namespace ombrix
