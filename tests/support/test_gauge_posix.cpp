// The stand-in's channel on POSIX: a SOCK_SEQPACKET socket pair. The library's end is the
// file-descriptor device that hidraw uses, with hidraw's framing (input reports without the report
// ID byte); the gauge's end is served by a thread.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/posix/fd_device.h"
#include "test_gauge.h"

namespace ombrix::testing {

class TestGauge::Channel {
public:
    Channel(TestGauge& owner, const GaugeDescription& identity) : owner_(owner) {
        identity_.vendor_id = identity.vendor_id;
        identity_.product_id = identity.product_id;
        identity_.serial = identity.serial;
        identity_.caps = identity.caps;
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
            throw std::runtime_error("socketpair");
        }
        library_fd_ = fds[0];
        gauge_fd_ = fds[1];
        stop_fd_ = eventfd(0, EFD_CLOEXEC);
        // The kernel stamps each report when the library sends it, so that the gaps between
        // requests are measured where they are made, whatever the scheduling of this thread.
        const int on = 1;
        setsockopt(gauge_fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        thread_ = std::thread([this] { Serve(); });
    }

    ~Channel() {
        const uint64_t one = 1;
        (void)!write(stop_fd_, &one, sizeof one);
        thread_.join();
        if (!handle_) close(library_fd_);
        if (gauge_fd_ >= 0) close(gauge_fd_);
        close(stop_fd_);
        // A handle no download closed is closed here, like a host closes what it opened.
        if (handle_) platform::close_device_handle(handle_);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    platform::DeviceHandle Handle() {
        if (!handle_) {
            handle_ = platform::adopt_device(
                std::make_unique<platform::posix::FdHidDevice>(library_fd_, identity_));
        }
        return handle_;
    }

    bool HandleClosed() const { return handle_ && !platform::device_from_handle(handle_); }

    // hidraw's framing for devices without numbered reports: the report without its ID byte.
    void SendReport(const uint8_t* data, size_t size) {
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

    void HangUp() {
        std::lock_guard<std::mutex> lock(send_mutex_);
        shutdown(gauge_fd_, SHUT_RDWR);
    }

private:
    void Serve() {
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
                    sent = std::chrono::system_clock::time_point(
                        std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
                }
            }
            const std::vector<DATPacket> reply =
                owner_.OnReport(std::vector<uint8_t>(buffer, buffer + n), sent);
            for (const DATPacket& packet : reply) SendReport(packet.data() + 1, kPacketSize - 1);
        }
    }

    TestGauge& owner_;
    platform::posix::FdDeviceIdentity identity_;
    int gauge_fd_ = -1;
    int library_fd_ = -1;
    int stop_fd_ = -1;
    platform::DeviceHandle handle_ = nullptr;
    std::mutex send_mutex_;
    std::thread thread_;
};

TestGauge::TestGauge(GaugeDescription identity)
    : channel_(std::make_unique<Channel>(*this, identity)) {}

TestGauge::~TestGauge() = default;

platform::DeviceHandle TestGauge::Handle() { return channel_->Handle(); }

bool TestGauge::HandleClosed() const { return channel_->HandleClosed(); }

void TestGauge::Send(const std::vector<DATPacket>& packets) {
    for (const DATPacket& p : packets) channel_->SendReport(p.data() + 1, kPacketSize - 1);
}

void TestGauge::SendRaw(const std::vector<uint8_t>& bytes) {
    channel_->SendReport(bytes.data(), bytes.size());
}

void TestGauge::HangUp() { channel_->HangUp(); }

}  // namespace ombrix::testing
