// What the stand-in does on every platform: the packets it is given to send, the script, the record
// of what the library wrote. The channel to the library is in test_gauge_posix.cpp and
// test_gauge_win32.cpp.
#include "test_gauge.h"

namespace ombrix::testing {

// The number is stored low byte first: 0x0102 puts 0x02 in byte 3 and 0x01 in byte 4. The length
// byte is written as given, not taken from the payload, so a test can make the two disagree.
// Payload beyond kPayloadSize is cut off.
DATPacket MakePacket(uint8_t type, uint8_t length, uint16_t number, const std::string& payload) {
    DATPacket p;
    p[1] = type;
    p[2] = length;
    p[3] = static_cast<uint8_t>(number & 0xFF);
    p[4] = static_cast<uint8_t>(number >> 8);
    for (size_t i = 0; i < payload.size() && i < kPayloadSize; ++i) {
        p[kPayloadOffset + i] = static_cast<uint8_t>(payload[i]);
    }
    return p;
}

// Text one character longer than kPayloadSize gives four packets: the start, a full one numbered
// first_number, one with a single character numbered one higher, and the end. Empty text gives
// just the start and the end. The number wraps from 65535 to 0.
std::vector<DATPacket> BatchResponse(const std::string& text, uint16_t first_number) {
    std::vector<DATPacket> out{MakePacket(KR41_BatchDataRespStart, 0, 0)};
    uint16_t number = first_number;
    for (size_t at = 0; at < text.size(); at += kPayloadSize) {
        const std::string chunk = text.substr(at, kPayloadSize);
        out.push_back(MakePacket(KR41_BatchDataResp, static_cast<uint8_t>(chunk.size()), number++, chunk));
    }
    out.push_back(MakePacket(KR41_BatchDataRespEnd, 0, 0));
    return out;
}

// Split in the same way as BatchResponse, but every packet carries the number 0.
std::vector<DATPacket> DataResponse(const std::string& text) {
    std::vector<DATPacket> out{MakePacket(KR41_DataRespStart, 0, 0)};
    for (size_t at = 0; at < text.size(); at += kPayloadSize) {
        const std::string chunk = text.substr(at, kPayloadSize);
        out.push_back(MakePacket(KR41_DataResp, static_cast<uint8_t>(chunk.size()), 0, chunk));
    }
    out.push_back(MakePacket(KR41_DataRespEnd, 0, 0));
    return out;
}

GaugeDescription GaugeIdentity(uint16_t product_id, const std::u16string& serial) {
    GaugeDescription id;
    id.vendor_id = GAUGE_VENDOR_ID;
    id.product_id = product_id;
    id.serial = serial;
    return id;
}

// Replies to one request type queue up, and OnReport uses each once, in the order they were added.
void TestGauge::Answer(uint8_t request_type, std::vector<DATPacket> reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_[request_type].push_back(std::move(reply));
}

std::vector<DATPacket> TestGauge::OnReport(std::vector<uint8_t> report,
                                           std::chrono::system_clock::time_point sent) {
    std::vector<DATPacket> reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Byte 1 holds the request type, the same place where MakePacket puts it. A shorter
        // report, or one with no scripted reply left, is still recorded and gets an empty reply.
        if (report.size() > 1) {
            auto it = script_.find(report[1]);
            if (it != script_.end() && !it->second.empty()) {
                reply = std::move(it->second.front());
                it->second.pop_front();
            }
        }
        // The report is moved away only now, after its type has been read. Both lists grow under
        // one lock, so the same index in each belongs to the same report.
        received_.push_back(std::move(report));
        times_.push_back(sent);
    }
    changed_.notify_all();
    return reply;
}

std::vector<std::vector<uint8_t>> TestGauge::Received() {
    // The copy is made under the lock, so the caller's list does not change while reports keep
    // arriving.
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::chrono::system_clock::time_point> TestGauge::ReceivedTimes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
}

bool TestGauge::WaitForReports(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before waiting, so reports that came earlier count too; false means
    // that kBound passed with fewer than count recorded.
    return changed_.wait_for(lock, kBound, [&] { return received_.size() >= count; });
}

}  // namespace ombrix::testing
