// An in-process stand-in for a gauge. The library's end is a real device handle of the platform,
// served by a thread that records every report the library writes and answers requests from a
// script:
//   POSIX: one end of a SOCK_SEQPACKET socket pair, read and written through the same
//          file-descriptor device as hidraw's, with hidraw's framing;
//   Windows: the client end of an overlapped message-mode named pipe, read and written through the
//          same overlapped ReadFile, WriteFile, GetOverlappedResult and CancelIo calls as a HID
//          device; only its report lengths come through a seam (platform/win32/hid_seam.h).
// The same tests therefore run the transport on both platforms' own calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/transport/packet.h"
#include "platform/hid.h"

namespace ombrix::testing {

inline constexpr std::chrono::seconds kBound{20};

// A packet as a gauge sends it.
DATPacket MakePacket(uint8_t type, uint8_t length, uint16_t number,
                     const std::string& payload = std::string());
// A batch response: start, the text in numbered chunks of up to 60 bytes, end.
std::vector<DATPacket> BatchResponse(const std::string& text, uint16_t first_number = 0);
// A data response carrying `text`.
std::vector<DATPacket> DataResponse(const std::string& text);

// What the stand-in tells the library of itself.
struct GaugeDescription {
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::optional<std::u16string> serial;  // none: the device does not give one
    platform::HidCapabilities caps{platform::kReportSize, platform::kReportSize};
};

// A gauge of our vendor with this product ID and serial-number text, 65-byte reports.
GaugeDescription GaugeIdentity(uint16_t product_id = 17, const std::u16string& serial = u"812");

class TestGauge {
public:
    explicit TestGauge(GaugeDescription identity = GaugeIdentity());
    ~TestGauge();
    TestGauge(const TestGauge&) = delete;
    TestGauge& operator=(const TestGauge&) = delete;

    // The library's end as a device handle.
    platform::DeviceHandle Handle();
    // Whether the library's end has been closed (by a download).
    bool HandleClosed() const;

    // When the library writes a report of `request_type`, the gauge answers with `reply`. Each
    // scripted answer is used once, in the order given.
    void Answer(uint8_t request_type, std::vector<DATPacket> reply);
    // Sends packets now, as input reports.
    void Send(const std::vector<DATPacket>& packets);
    // Sends raw bytes as one input report: the bytes that follow the report ID.
    void SendRaw(const std::vector<uint8_t>& bytes);
    // Closes the gauge's end: the library sees the device go. The library's handle stays open.
    void HangUp();

    // Every report the library wrote so far, in order.
    std::vector<std::vector<uint8_t>> Received();
    // Waits until `count` reports have arrived; false after kBound.
    bool WaitForReports(size_t count);
    // When the library sent each report (POSIX: the kernel's time stamp of the send; Windows: when
    // the gauge's thread received it).
    std::vector<std::chrono::system_clock::time_point> ReceivedTimes();

    // The platform's half: the channel to the library and the thread that serves it.
    class Channel;

private:
    friend class Channel;
    // Called on the channel's thread for every report the library writes; gives the scripted
    // answer to send back.
    std::vector<DATPacket> OnReport(std::vector<uint8_t> report,
                                    std::chrono::system_clock::time_point sent);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<uint8_t>> received_;
    std::vector<std::chrono::system_clock::time_point> times_;
    std::map<uint8_t, std::deque<std::vector<DATPacket>>> script_;
    // Last, so that its thread has stopped before the state above goes.
    std::unique_ptr<Channel> channel_;
};

}  // namespace ombrix::testing
