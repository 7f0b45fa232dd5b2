// The handler side of a download: CHandlerWnd lives on worker thread 2 for one download, takes
// the queued packets out type by type and puts the responses back together.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/transport/download_observer.h"
#include "lib/transport/packet.h"
#include "lib/transport/packet_queue.h"

namespace ombrix {

// The most text a batch response or a data response may hold: far above what any gauge stores, so
// that only a gauge that never ends its response (a broken one, or a peer that means harm) meets
// it. Past it the response fails (-206) and its text is freed. An adhesion response needs no such
// limit: each index is taken once, so it never holds more than 255 packets.
inline constexpr size_t kMaxResponseBytes = size_t{64} << 20;

class CHandlerWnd {
public:
    // A handler of a download: the session's handshake flag, which the data responses set and the
    // batch response reads, and the observer told of the response's progress.
    CHandlerWnd(std::atomic<bool>& handshake, DownloadObserver& observer);
    // A handler on its own (tests, fuzzing): a flag of its own, and nobody told of progress.
    CHandlerWnd();
    ~CHandlerWnd();
    CHandlerWnd(const CHandlerWnd&) = delete;
    CHandlerWnd& operator=(const CHandlerWnd&) = delete;

    // What a pass returns (besides kResultPacketsLost, when the response cannot be completed).
    static constexpr int kResponseGoesOn = 0;
    static constexpr int kResponseEnded = 1;  // complete: its end was handled in this pass

    // One pass over the queue, holding its lock throughout: for each type 0 to 74 in turn, every
    // queued packet of that type is taken out and handled once, in order of arrival.
    // kResponseEnded when the response ended complete in this pass, kResultPacketsLost when it
    // cannot be completed (the batch text or the adhesion data), else kResponseGoesOn.
    int OnDATPacketArrival();

    // Adds a KR41_BatchDataResp chunk to m_strBatch if it carries the expected number.
    // kResponseGoesOn, or kResultPacketsLost for a gap when the gauge does not support the
    // handshake, or for a text that would grow beyond kMaxResponseBytes. Other types are ignored.
    int AppendPacketToBuffer(const DATPacket& packet);

    // Once the header and the data packet with the last index have been taken: kResponseEnded,
    // with the data put together in m_PxData, when every index below the last was taken too;
    // kResultPacketsLost, with nothing kept, when one is missing. kResponseGoesOn before that. Run at the end of every pass, so that
    // packets that overtook each other within one pass still make a whole response.
    int AssembleAdhesionData();

    // Adds response bytes taken in and tells the observer.
    void AddResponseBytes(uint64_t bytes);
    // Keeps a progress report's totals and tells the observer.
    void SetProgressTotals(const ProgressTotals& totals);
    // A new response starts: no bytes and no totals yet.
    void ForgetProgress() { m_Progress = {}; }

private:
    std::atomic<bool> m_bOwnHandshake{false};
    DownloadObserver m_NoObserver;

public:
    std::atomic<bool>& m_bHidHandshakeSupport;
    DownloadObserver& m_Observer;
    DownloadProgress m_Progress;  // of the response under way
    DATPacketList* m_pPacketList = nullptr;
    std::string m_strData;   // the data response being received
    std::string m_strBatch;  // the batch response: the download document
    // The adhesion data: bytes 1 to 6 of the header packet, then, once the response is whole, the
    // data bytes of every data packet in index order.
    std::vector<uint8_t> m_PxData;
    int32_t m_nPxLastIndex = 0;
    int32_t m_nPxUnitSize = 0;
    uint16_t m_nNextBatchDownloadReqPacket = 0;
    bool m_bPxHeader = false;  // the header has been taken; a second one is ignored
    bool m_bPxEnded = false;   // put together or failed: nothing more is taken
    // The data packets taken, by index (1 to 255); an entry of type 0 has not come. Each index is
    // taken once, so an adhesion response never holds more than 255 packets.
    std::vector<DATPacket> m_PxPackets;
};

// Adhesion data (KR41_PxData): a header packet (index 0: unit size, last index) and indexed data
// packets, each taken once; AssembleAdhesionData puts them together.
void HandleAdhesionData(CHandlerWnd& handler, const DATPacket& packet);
// The bytes `packet` adds to the adhesion data, for the download's progress.
size_t AdhesionPacketBytes(const CHandlerWnd& handler, const DATPacket& packet);

}  // namespace ombrix
