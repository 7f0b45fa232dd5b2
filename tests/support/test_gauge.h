// An in-process stand-in for a gauge: one end of a SOCK_SEQPACKET socket pair is the library's
// device (the same file-descriptor device as hidraw's, same framing), the other end is served by a
// thread that records every report the library writes and answers requests from a script.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/transport/packet.h"
#include "platform/hid.h"
#include "platform/posix/fd_device.h"

namespace ombrix::testing {

inline constexpr std::chrono::seconds kBound{20};

// A packet as a gauge sends it.
DATPacket MakePacket(uint8_t type, uint8_t length, uint16_t number,
                     const std::string& payload = std::string());
// A batch response: start, the text in numbered chunks of up to 60 bytes, end.
std::vector<DATPacket> BatchResponse(const std::string& text, uint16_t first_number = 0);
// A data response carrying `text`.
std::vector<DATPacket> DataResponse(const std::string& text);

// A gauge of our vendor with this product ID and serial-number text, 65-byte reports.
platform::posix::FdDeviceIdentity GaugeIdentity(uint16_t product_id = 17,
                                                const std::u16string& serial = u"812");

class TestGauge {
public:
    explicit TestGauge(platform::posix::FdDeviceIdentity identity = GaugeIdentity());
    ~TestGauge();
    TestGauge(const TestGauge&) = delete;
    TestGauge& operator=(const TestGauge&) = delete;

    // The library's end, registered as a device handle (once).
    platform::DeviceHandle Handle();
    // Whether the library's end has been closed (by a download).
    bool HandleClosed() const;

    // When the library writes a report of `request_type`, the gauge answers with `reply`. Each
    // scripted answer is used once, in the order given.
    void Answer(uint8_t request_type, std::vector<DATPacket> reply);
    // Sends packets now, as input reports (hidraw framing: without the report ID byte).
    void Send(const std::vector<DATPacket>& packets);
    // Sends raw bytes as one input report.
    void SendRaw(const std::vector<uint8_t>& bytes);
    // Closes the gauge's end: the library sees the device go.
    void HangUp();

    // Every report the library wrote so far, in order.
    std::vector<std::vector<uint8_t>> Received();
    // Waits until `count` reports have arrived; false after kBound.
    bool WaitForReports(size_t count);
    // When the library sent each report (the kernel's time stamp).
    std::vector<std::chrono::system_clock::time_point> ReceivedTimes();

private:
    void Serve();
    void SendNow(const uint8_t* data, size_t size);

    int gauge_fd_ = -1;
    int library_fd_ = -1;
    int stop_fd_ = -1;
    platform::posix::FdDeviceIdentity identity_;
    platform::DeviceHandle handle_ = nullptr;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<uint8_t>> received_;
    std::vector<std::chrono::system_clock::time_point> times_;
    std::map<uint8_t, std::deque<std::vector<DATPacket>>> script_;
    std::mutex send_mutex_;
    std::thread thread_;
};

}  // namespace ombrix::testing
