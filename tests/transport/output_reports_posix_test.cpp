// Output reports on devices whose peer the test reads itself: the report length follows the
// device, and a write the gauge never takes is cancelled.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lib/transport/output_reports.h"
#include "platform/posix/fd_device.h"

namespace {


class RawDeviceOutput : public ::testing::Test {
protected:
    ombrix::WriteInfo writeInfo;
};

// A library-side device on a socket pair whose peer the test reads itself.
struct RawDevice {
    int peer = -1;
    ombrix::platform::DeviceHandle handle = nullptr;
    explicit RawDevice(uint16_t output_length, int sndbuf = 0) {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, fds), 0);
        if (sndbuf) setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
        ombrix::platform::posix::FdDeviceIdentity id;
        id.vendor_id = GAUGE_VENDOR_ID;
        id.product_id = 17;
        id.serial = u"812";
        id.caps.output_report_length = output_length;
        handle = ombrix::platform::adopt_device(std::make_unique<ombrix::platform::posix::FdHidDevice>(fds[0], id));
        peer = fds[1];
    }
    ~RawDevice() {
        ombrix::platform::close_device_handle(handle);
        close(peer);
    }
    // Reports waiting at the peer.
    std::vector<ssize_t> Drain() {
        std::vector<ssize_t> sizes;
        uint8_t buffer[256];
        for (ssize_t n; (n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;) sizes.push_back(n);
        return sizes;
    }
};

TEST_F(RawDeviceOutput, ReportLengthFollowsTheDevice) {
    struct Case {
        uint16_t output_length;
        int result;
        std::vector<ssize_t> wire;
    };
    const Case cases[] = {{65, 1, {65}}, {9, 1, {9}}, {66, 0, {}}, {1024, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output_length);
        RawDevice device(c.output_length);
        writeInfo.m_hUSBDevice = device.handle;
        EXPECT_EQ(ombrix::WriteFunc(&writeInfo), c.result);
        EXPECT_EQ(device.Drain(), c.wire);
    }
}

TEST_F(RawDeviceOutput, WriteThatNeverCompletesIsCancelled) {
    RawDevice device(65, 4096);
    const uint8_t filler[65] = {};
    size_t queued = 0;
    // Fill the socket until the kernel takes no more: the gauge has stopped reading.
    const auto dev = ombrix::platform::device_from_handle(device.handle);
    for (;;) {
        const auto s = dev->start_write(filler, sizeof filler, ombrix::platform::Event());
        if (!s.ok) break;
        ++queued;
    }
    dev->cancel_io();
    ASSERT_GT(queued, 0u);

    writeInfo.m_hUSBDevice = device.handle;
    EXPECT_EQ(ombrix::WriteFunc(&writeInfo), 0);
    EXPECT_EQ(ombrix::TphidSendSinglePacket(writeInfo, 0x4A, 4, filler), 0) << "the failed write does not show";
    EXPECT_EQ(device.Drain().size(), queued) << "cancelled writes never reach the gauge later";
    EXPECT_EQ(ombrix::WriteFunc(&writeInfo), 1) << "the device works again once it reads";
}

}  // namespace
