#include "test_gauge.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace ombrix::testing {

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

std::vector<DATPacket> DataResponse(const std::string& text) {
    std::vector<DATPacket> out{MakePacket(KR41_DataRespStart, 0, 0)};
    for (size_t at = 0; at < text.size(); at += kPayloadSize) {
        const std::string chunk = text.substr(at, kPayloadSize);
        out.push_back(MakePacket(KR41_DataResp, static_cast<uint8_t>(chunk.size()), 0, chunk));
    }
    out.push_back(MakePacket(KR41_DataRespEnd, 0, 0));
    return out;
}

platform::posix::FdDeviceIdentity GaugeIdentity(uint16_t product_id, const std::u16string& serial) {
    platform::posix::FdDeviceIdentity id;
    id.vendor_id = GAUGE_VENDOR_ID;
    id.product_id = product_id;
    id.serial = serial;
    return id;
}

TestGauge::TestGauge(platform::posix::FdDeviceIdentity identity) : identity_(std::move(identity)) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        throw std::runtime_error("socketpair");
    }
    library_fd_ = fds[0];
    gauge_fd_ = fds[1];
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    // The kernel stamps each report when the library sends it, so that the gaps between requests
    // are measured where they are made, whatever the scheduling of this thread.
    const int on = 1;
    setsockopt(gauge_fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    thread_ = std::thread([this] { Serve(); });
}

TestGauge::~TestGauge() {
    const uint64_t one = 1;
    (void)!write(stop_fd_, &one, sizeof one);
    thread_.join();
    if (!handle_) close(library_fd_);
    if (gauge_fd_ >= 0) close(gauge_fd_);
    close(stop_fd_);
    // A handle no download closed is closed here, like a host closes what it opened.
    if (handle_) platform::close_device_handle(handle_);
}

platform::DeviceHandle TestGauge::Handle() {
    if (!handle_) {
        handle_ = platform::adopt_device(
            std::make_unique<platform::posix::FdHidDevice>(library_fd_, identity_));
    }
    return handle_;
}

bool TestGauge::HandleClosed() const { return handle_ && !platform::device_from_handle(handle_); }

void TestGauge::Answer(uint8_t request_type, std::vector<DATPacket> reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_[request_type].push_back(std::move(reply));
}

void TestGauge::SendNow(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(send_mutex_);
    if (gauge_fd_ < 0) return;
    for (;;) {
        if (send(gauge_fd_, data, size, MSG_NOSIGNAL) >= 0) return;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return;
        // The library is not reading: wait for room, or for the end of the test.
        pollfd p[2] = {{gauge_fd_, POLLOUT, 0}, {stop_fd_, POLLIN, 0}};
        poll(p, 2, -1);
        if (p[1].revents) return;
    }
}

void TestGauge::Send(const std::vector<DATPacket>& packets) {
    for (const DATPacket& p : packets) SendNow(p.data() + 1, kPacketSize - 1);
}

void TestGauge::SendRaw(const std::vector<uint8_t>& bytes) { SendNow(bytes.data(), bytes.size()); }

void TestGauge::HangUp() {
    std::lock_guard<std::mutex> lock(send_mutex_);
    shutdown(gauge_fd_, SHUT_RDWR);
}

void TestGauge::Serve() {
    for (;;) {
        pollfd p[2] = {{gauge_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) {
            if (p[0].revents & (POLLHUP | POLLERR)) {
                // The library's end is gone; wait only for the end of the test.
                pollfd s{stop_fd_, POLLIN, 0};
                poll(&s, 1, -1);
                return;
            }
            continue;
        }
        uint8_t buffer[256];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(gauge_fd_, &message, 0);
        if (n <= 0) continue;
        auto sent = std::chrono::system_clock::now();
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec ts;
                std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                sent = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
            }
        }
        std::vector<uint8_t> report(buffer, buffer + n);
        std::vector<DATPacket> reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(report);
            times_.push_back(sent);
            if (report.size() > 1) {
                auto it = script_.find(report[1]);
                if (it != script_.end() && !it->second.empty()) {
                    reply = std::move(it->second.front());
                    it->second.pop_front();
                }
            }
        }
        changed_.notify_all();
        Send(reply);
    }
}

std::vector<std::vector<uint8_t>> TestGauge::Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::chrono::system_clock::time_point> TestGauge::ReceivedTimes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
}

bool TestGauge::WaitForReports(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return received_.size() >= count; });
}

}  // namespace ombrix::testing
