// Fuzz target: worker thread 2's packet handler (CHandlerWnd::OnDATPacketArrival) fed arbitrary
// packet sequences through the session's queue.
//
// Input: one set-up byte, then records of 66 bytes, a control byte and the 65 bytes of a packet:
//   set-up bit 0     the first download's gauge has confirmed the handshake already
//   set-up bits 1-2  the types registered: 0 the batch download's, 1 the adhesion download's,
//                    2 or 3 every routable type
//   set-up bit 3     the first download is well under way: two more bytes (little-endian) give
//                    the number of the batch chunk it expects next, so that the wrap from 65535
//                    to 0 is in reach of short inputs
//   control bit 0    worker thread 2 runs a pass once this packet has been offered to the queue
// A last pass runs after the last record. A pass that ends the response (1, or a failure) ends the
// download: the records after it go to a new download with a fresh queue and handler and the
// handshake flag cleared, as the session makes them.
//
// Every pass is checked against a model of the reassembly rules kept here from the packet bytes:
// the pass's result, the batch text (it only ever grows by whole accepted chunks), the expected
// packet number, the adhesion bytes (the first header, then each index once, in index order, once
// the last is in), the data response text, what stays queued, and the handshake flag (never
// cleared within a download, set only by a data response that asks for it). Packets are offered from
// blocks of exactly 65 bytes, so that reading beyond one is an AddressSanitizer report.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "lib/common/result_codes.h"
#include "lib/transport/packet.h"
#include "lib/transport/packet_handler.h"
#include "lib/transport/packet_queue.h"
#include "lib/transport/session_state.h"

namespace {

using ombrix::DATPacket;
using ombrix_fuzz::ExpectedPayloadText;

constexpr size_t kRecordSize = 1 + ombrix::kPacketSize;

// The types each download registers with its queue.
const std::vector<uint8_t> kBatchTypes{ombrix::KR41_BatchDataRespStart,
                                       ombrix::KR41_BatchDataResp,
                                       ombrix::KR41_BatchDataRespEnd,
                                       ombrix::KR41_DataRespStart,
                                       ombrix::KR41_DataResp,
                                       ombrix::KR41_DataRespEnd,
                                       ombrix::KR41_Progress};
const std::vector<uint8_t> kAdhesionTypes{ombrix::KR41_PxData};

std::vector<uint8_t> RegisteredTypes(uint8_t choice) {
    switch (choice & 3) {
        case 0:
            return kBatchTypes;
        case 1:
            return kAdhesionTypes;
        default: {
            std::vector<uint8_t> all(ombrix::kRoutableTypes);
            std::iota(all.begin(), all.end(), uint8_t{0});
            return all;
        }
    }
}

// What one download's handler should hold, worked out from the packets alone.
struct Model {
    std::vector<DATPacket> queue;  // in order of arrival
    std::string batch;
    uint16_t next_number = 0;
    std::vector<uint8_t> px;
    int32_t px_last_index = 0;
    int32_t px_unit_size = 0;
    bool px_header = false;
    bool px_ended = false;
    std::array<std::optional<DATPacket>, 256> px_packets;  // by index
    std::string data;
    bool saw_data_end = false;      // a KR41_DataRespEnd was handled in the pass
    bool data_end_may_set = false;  // ... and its text names the handshake item and "yes"
};

// One pass: the queued packets grouped by type, lower types first, each type in order of arrival;
// a failed chunk ends the pass at once and leaves the packets not yet handled queued.
int ModelPass(Model& m, bool handshake) {
    std::vector<size_t> order(m.queue.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return m.queue[a].Type() < m.queue[b].Type(); });
    std::vector<bool> handled(m.queue.size(), false);
    m.saw_data_end = false;
    m.data_end_may_set = false;
    int result = 0;
    bool px_seen = false;
    for (const size_t i : order) {
        const DATPacket& p = m.queue[i];
        handled[i] = true;
        switch (p.Type()) {
            case ombrix::KR41_PxData:
                px_seen = true;
                if (m.px_ended) break;
                if (p[2] == 0) {
                    if (m.px_header) break;
                    m.px_header = true;
                    m.px_last_index = p[5];
                    m.px_unit_size = p[4];
                    m.px.insert(m.px.end(), p.data() + 1, p.data() + 7);
                } else if (!(m.px_header && p[2] > m.px_last_index) && !m.px_packets[p[2]]) {
                    m.px_packets[p[2]] = p;
                }
                break;
            case ombrix::KR41_BatchDataRespStart:
                // A fresh response: nothing of an earlier one counts, its chunks number from 0.
                m.batch.clear();
                m.next_number = 0;
                break;
            case ombrix::KR41_BatchDataResp: {
                const int number = p.PacketNumber();
                const int previous = int{m.next_number} - 1;
                result = 0;
                if (number == m.next_number) {
                    m.batch += ExpectedPayloadText(p);
                    m.next_number = static_cast<uint16_t>(m.next_number + 1);
                } else if (number > previous && !handshake) {
                    result = ombrix::kResultPacketsLost;
                }
                break;
            }
            case ombrix::KR41_BatchDataRespEnd:
                result = 1;
                break;
            case ombrix::KR41_DataRespStart:
                m.data.clear();
                break;
            case ombrix::KR41_DataResp:
                if (p.Payload()[0] != 0) m.data += ExpectedPayloadText(p);
                break;
            case ombrix::KR41_DataRespEnd:
                m.saw_data_end = true;
                m.data_end_may_set =
                    m.data_end_may_set ||
                    (m.data.find("krxx_hid_handshake_support") != std::string::npos &&
                     m.data.find("yes") != std::string::npos);
                break;
            default:
                break;
        }
        if (result < 0) break;
    }
    // The adhesion data is judged at the end of the pass, once the header and the last index are
    // in: whole, or lost when an index below the last is missing.
    const auto last = static_cast<size_t>(m.px_last_index);
    if (result >= 0 && px_seen && !m.px_ended && m.px_header && last != 0 && m.px_packets[last]) {
        m.px_ended = true;
        bool whole = true;
        for (size_t index = 1; index < last; ++index) whole = whole && m.px_packets[index].has_value();
        if (!whole) {
            m.px.clear();
            result = ombrix::kResultPacketsLost;
        } else {
            for (size_t index = 1; index <= last; ++index) {
                const DATPacket& p = *m.px_packets[index];
                const size_t n = std::min<size_t>(size_t{p[4]} * size_t(m.px_unit_size),
                                                  ombrix::kPayloadSize);
                m.px.insert(m.px.end(), p.Payload(), p.Payload() + n);
            }
            result = 1;
        }
    }
    std::vector<DATPacket> left;
    for (size_t i = 0; i < m.queue.size(); ++i) {
        if (!handled[i]) left.push_back(m.queue[i]);
    }
    m.queue = std::move(left);
    return result;
}

std::string Describe(const char* what, size_t pass) {
    return std::string(what) + " after pass " + std::to_string(pass);
}

// One download: the session's queue with its registrations, and worker thread 2's handler.
class Download {
  public:
    // `handshake`: whether the session's gauge has confirmed the handshake already.
    Download(const std::vector<uint8_t>& types, uint16_t next_number, bool handshake) {
        handshake_ = handshake;
        registered_.fill(false);
        for (const uint8_t t : types) {
            FUZZ_CHECK(queue_.RegisterDATNotification(t, &receiver_), "registration failed");
            registered_[t] = true;
        }
        handler_.m_pPacketList = &queue_;
        handler_.m_nNextBatchDownloadReqPacket = next_number;
        model_.next_number = next_number;
    }

    void Offer(std::span<const uint8_t> record_packet) {
        const ombrix_fuzz::HeapPacket packet = ombrix_fuzz::MakeHeapPacket(record_packet);
        FUZZ_CHECK(queue_.InsertPacket(packet->data(), packet->size()), "a 65-byte packet refused");
        const uint8_t type = packet->Type();
        if (type < ombrix::kRoutableTypes && registered_[type]) model_.queue.push_back(*packet);
    }

    // Runs a pass and checks it; true when the response has ended.
    bool Pass() {
        ++passes_;
        const bool handshake_before = handshake_.load();
        const int expected = ModelPass(model_, handshake_before);
        const int result = handler_.OnDATPacketArrival();
        const bool handshake_after = handshake_.load();

        FUZZ_CHECK(result == 0 || result == 1 || result == ombrix::kResultPacketsLost,
                   Describe("result", passes_) + ": " + std::to_string(result));
        FUZZ_CHECK(result == expected, Describe("result", passes_) + ": " + std::to_string(result) +
                                           ", model " + std::to_string(expected));
        FUZZ_CHECK(handler_.m_strBatch == model_.batch, Describe("batch text", passes_));
        FUZZ_CHECK(handler_.m_nNextBatchDownloadReqPacket == model_.next_number,
                   Describe("expected packet number", passes_));
        FUZZ_CHECK(handler_.m_PxData == model_.px, Describe("adhesion bytes", passes_));
        FUZZ_CHECK(handler_.m_nPxLastIndex == model_.px_last_index &&
                       handler_.m_nPxUnitSize == model_.px_unit_size,
                   Describe("adhesion header", passes_));
        FUZZ_CHECK(handler_.m_strData == model_.data, Describe("data response text", passes_));
        FUZZ_CHECK(queue_.size_for_testing() == model_.queue.size(),
                   Describe("queued packets", passes_));
        FUZZ_CHECK(!handshake_before || handshake_after,
                   Describe("handshake flag cleared", passes_));
        FUZZ_CHECK(handshake_before || !handshake_after || model_.data_end_may_set,
                   Describe("handshake flag set without a data response asking for it", passes_));
        return result != 0;
    }

  private:
    const char receiver_ = 0;
    std::array<bool, ombrix::kRoutableTypes> registered_{};
    ombrix::DATPacketList queue_;
    // The session's handshake flag, which the handler reads and its data responses set.
    std::atomic<bool> handshake_{false};
    ombrix::DownloadObserver observer_;
    ombrix::CHandlerWnd handler_{handshake_, observer_};
    Model model_;
    size_t passes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ombrix_fuzz::InputReader input(data, size);
    const uint8_t setup = input.byte();
    const std::vector<uint8_t> types = RegisteredTypes(static_cast<uint8_t>((setup >> 1) & 3));

    uint16_t next_number = 0;
    if ((setup & 8) != 0) {
        next_number = input.byte();
        next_number = static_cast<uint16_t>(next_number | (input.byte() << 8));
    }

    std::optional<Download> download(std::in_place, types, next_number, (setup & 1) != 0);
    while (input.remaining() >= kRecordSize) {
        const uint8_t control = input.byte();
        download->Offer(input.bytes(ombrix::kPacketSize));
        if ((control & 1) != 0 && download->Pass()) {
            // The next download is a session of its own, which asks its own gauge.
            download.emplace(types, uint16_t{0}, false);
        }
    }
    download->Pass();
    return 0;
}
