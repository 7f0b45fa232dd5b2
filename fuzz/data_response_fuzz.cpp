// Fuzz target: the data response handlers (KR41_DataRespStart, KR41_DataResp, KR41_DataRespEnd)
// and the progress handler, fed arbitrary sequences in the order worker thread 2 hands them over.
//
// Input: one set-up byte (bit 0: the handshake flag is already set, as an earlier data response
// of the download may have left it), then packets, each an op byte and what the op needs:
//   op % 4 == 0   KR41_DataRespStart
//   op % 4 == 1   KR41_DataResp: a Length byte, then min(Length, 60) payload bytes (the rest of
//                 the payload zero)
//   op % 4 == 2   KR41_DataRespEnd
//   op % 4 == 3   KR41_Progress, laid out as KR41_DataResp
// Bits 2 to 7 of the op go into the packet number, which the handlers do not read.
//
// Checked after every packet: the response text is exactly the accepted payload texts since the
// last start packet (a chunk beginning with NUL adds nothing), the handshake flag is never cleared,
// and only an end packet whose text names the handshake item and "yes" may set it. A "data"
// document that asks for the handshake plainly must set it. Packets live in blocks of exactly 65
// bytes, so that reading beyond one is an AddressSanitizer report.
#include <atomic>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "lib/transport/data_responses.h"
#include "lib/transport/packet.h"
#include "lib/transport/packet_handler.h"
#include "lib/transport/session_state.h"

namespace {

using ombrix::DATPacket;

constexpr const char* kPlainYes =
    "<data><krxx_hid_handshake_support>yes</krxx_hid_handshake_support></data>";

ombrix_fuzz::HeapPacket ReadPacket(ombrix_fuzz::InputReader& input, uint8_t type, uint8_t op) {
    std::array<uint8_t, ombrix::kPacketSize> bytes{};
    bytes[1] = type;
    bytes[3] = static_cast<uint8_t>(op >> 2);
    if (type == ombrix::KR41_DataResp || type == ombrix::KR41_Progress) {
        bytes[2] = input.byte();
        const auto payload = input.bytes(std::min<size_t>(bytes[2], ombrix::kPayloadSize));
        std::copy(payload.begin(), payload.end(), bytes.begin() + ombrix::kPayloadOffset);
    }
    return ombrix_fuzz::MakeHeapPacket(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ombrix_fuzz::InputReader input(data, size);
    std::atomic<bool> handshake{(input.byte() & 1) != 0};
    ombrix::DownloadObserver observer;
    ombrix::CHandlerWnd handler(handshake, observer);
    std::string text;  // the model of m_strData
    size_t packets = 0;
    while (!input.empty()) {
        const uint8_t op = input.byte();
        static constexpr uint8_t kTypes[] = {ombrix::KR41_DataRespStart, ombrix::KR41_DataResp,
                                             ombrix::KR41_DataRespEnd, ombrix::KR41_Progress};
        const uint8_t type = kTypes[op & 3];
        const ombrix_fuzz::HeapPacket packet = ReadPacket(input, type, op);
        const std::string where = "packet " + std::to_string(++packets);
        const bool before = handshake.load();

        switch (type) {
            case ombrix::KR41_DataRespStart:
                ombrix::OnDataRespStart(handler, *packet);
                text.clear();
                break;
            case ombrix::KR41_DataResp:
                ombrix::OnDataResp(handler, *packet);
                if (packet->Payload()[0] != 0) text += ombrix_fuzz::ExpectedPayloadText(*packet);
                break;
            case ombrix::KR41_DataRespEnd:
                ombrix::OnDataRespEnd(handler, *packet);
                break;
            default:
                ombrix::OnProgress(handler, *packet);
                break;
        }

        const bool after = handshake.load();
        FUZZ_CHECK(handler.m_strData == text, where + ": response text");
        FUZZ_CHECK(!before || after, where + ": handshake flag cleared");
        if (!before && after) {
            FUZZ_CHECK(type == ombrix::KR41_DataRespEnd,
                       where + ": flag set by a packet that is no end");
            FUZZ_CHECK(text.find("krxx_hid_handshake_support") != std::string::npos &&
                           text.find("yes") != std::string::npos,
                       where + ": flag set by a response that does not ask for it: " + text);
        }
        if (type == ombrix::KR41_DataRespEnd && text == kPlainYes) {
            FUZZ_CHECK(after, where + ": a plain \"yes\" answer left the flag clear");
        }
        FUZZ_CHECK(handler.m_strBatch.empty() && handler.m_PxData.empty() &&
                       handler.m_nNextBatchDownloadReqPacket == 0,
                   where + ": a data response touched the batch or adhesion data");
    }
    return 0;
}
