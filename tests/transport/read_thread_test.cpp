#include "lib/transport/read_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "lib/common/result_codes.h"

#include "platform/threads.h"
#include "test_gauge.h"

namespace {

using ombrix::ReadInfo;
using ombrix::testing::MakePacket;
using ombrix::testing::TestGauge;
using ombrix::platform::Event;
using ombrix::platform::ResetMode;
using ombrix::platform::WaitStatus;

constexpr uint32_t kBoundMs = 20000;

bool Signalled(const Event& e) {
    return ombrix::platform::wait_any({e.waitable()}, kBoundMs).status == WaitStatus::Signalled;
}

// Runs ReadThread on a block of its own against the test gauge, playing worker thread 1's part.
class ReadThreadTest : public ::testing::Test {
protected:
    void Start(ombrix::platform::DeviceHandle device, bool with_disconnect_event = true) {
        info_.m_hCancelEvent = Event::create(ResetMode::Auto);
        if (with_disconnect_event) info_.m_hDisconnectEvent = Event::create(ResetMode::Auto);
        info_.m_hDeviceChangeEvent = Event::create(ResetMode::Auto);
        info_.m_hReadEvent = Event::create(ResetMode::Manual);
        info_.m_hUSBDevice = device;
        info_.m_hPacketReadyEvent = Event::create(ResetMode::Auto);
        info_.m_hPacketTakenEvent = Event::create(ResetMode::Auto);
        info_.m_hExitEvent = Event::create(ResetMode::Auto);
        session_.m_hSessionCancelEvent = Event::create(ResetMode::Auto);
        thread_ = ombrix::platform::Thread::create_suspended([this] { return ombrix::ReadThread(session_); });
        ASSERT_TRUE(thread_.resume());
    }
    // What worker thread 1 does with a report: copy it out and clear the slot under the lock.
    std::array<uint8_t, 65> Take() {
        EXPECT_TRUE(Signalled(info_.m_hPacketReadyEvent));
        notified_when_taken_ = notified_.load();
        std::lock_guard<std::mutex> lock(info_.m_BufferLock);
        const auto copy = info_.m_Buffer;
        info_.m_Buffer.fill(0);
        info_.m_hPacketTakenEvent.set();
        return copy;
    }
    int32_t Finish() {
        EXPECT_TRUE(Signalled(info_.m_hExitEvent));
        int32_t code = 1;
        EXPECT_TRUE(thread_.join(code));
        return code;
    }
    // Counts the reports the thread tells of.
    class Reports final : public ombrix::DownloadObserver {
    public:
        explicit Reports(std::atomic<int>& count) : count_(count) {}
        void OnReportReceived() override { ++count_; }

    private:
        std::atomic<int>& count_;
    };

    std::atomic<int> notified_{0};
    int notified_when_taken_ = 0;
    Reports observer_{notified_};
    ombrix::SessionCore session_{observer_};
    ReadInfo& info_ = session_.readInfo;
    ombrix::platform::Thread thread_;
};

TEST_F(ReadThreadTest, HandsOverOneReportAtATimeAndNotifies) {
    TestGauge gauge;
    Start(gauge.Handle());
    const std::vector<ombrix::DATPacket> packets = {
        MakePacket(0x03, 0, 0), MakePacket(0x04, 3, 0, "abc"), MakePacket(0x04, 3, 1, "def")};
    gauge.Send(packets);  // all at once: the slot still passes them one by one
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Take(), packets[i].bytes());
        EXPECT_EQ(notified_when_taken_, static_cast<int>(i + 1)) << "sent before the packet is ready";
    }
    info_.m_hCancelEvent.set();
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(info_.m_dwBytesRead, 65u);
}

TEST_F(ReadThreadTest, ShortAndLongReports) {
    struct Case {
        const char* name;
        std::vector<uint8_t> wire;
        size_t nonzero;  // bytes of the packet that carry data
    };
    std::vector<uint8_t> long_report(80, 0x5A);
    const Case cases[] = {
        {"short report is padded with zeros", {0x04, 0x02, 0x07, 0x00, 'h', 'i'}, 7},
        {"long report is cut to 65", long_report, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device declares the reports it sends; Windows reads one into a buffer of that size.
        auto identity = ombrix::testing::GaugeIdentity();
        identity.caps.input_report_length =
            static_cast<uint16_t>(std::max<size_t>(c.wire.size() + 1, ombrix::platform::kReportSize));
        TestGauge gauge(identity);
        Start(gauge.Handle());
        gauge.SendRaw(c.wire);
        const auto got = Take();
        EXPECT_EQ(got[0], 0);
        for (size_t i = 1; i < 65; ++i) {
            EXPECT_EQ(got[i], i < c.nonzero ? c.wire[i - 1] : 0) << i;
        }
        info_.m_hCancelEvent.set();
        EXPECT_EQ(Finish(), 0);
    }
}

TEST_F(ReadThreadTest, CancelEndsTheThreadWhereverItWaits) {
    for (const bool pending_read : {true, false}) {
        SCOPED_TRACE(pending_read ? "while a read is pending" : "while the report waits to be taken");
        TestGauge gauge;
        Start(gauge.Handle());
        if (!pending_read) {
            gauge.Send({MakePacket(0x05, 0, 0)});
            EXPECT_TRUE(Signalled(info_.m_hPacketReadyEvent));
        }
        info_.m_hCancelEvent.set();
        EXPECT_EQ(Finish(), 0);
        EXPECT_FALSE(session_.m_hSessionCancelEvent.is_set());
        // The buffer lock is free for the next download.
        EXPECT_TRUE(info_.m_BufferLock.try_lock());
        info_.m_BufferLock.unlock();
    }
}

TEST_F(ReadThreadTest, DisconnectEventKeepsThePendingRead) {
    TestGauge gauge;
    Start(gauge.Handle());
    info_.m_hDisconnectEvent.set();
    info_.m_hDeviceChangeEvent.set();
    const auto p = MakePacket(0x04, 1, 9, "z");
    gauge.Send({p});
    EXPECT_EQ(Take(), p.bytes());
    info_.m_hCancelEvent.set();
    EXPECT_EQ(Finish(), 0);
}

TEST_F(ReadThreadTest, EarlyEnds) {
    struct Case {
        const char* name;
        ombrix::platform::DeviceHandle device;
        int32_t code;
    };
    const Case cases[] = {
        {"invalid handle", ombrix::platform::invalid_device_handle(), ombrix::kResultInvalidHandle},
        {"handle that is not open: no capabilities", reinterpret_cast<ombrix::platform::DeviceHandle>(0x7777777),
         ombrix::kResultHidCapsUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.device);
        EXPECT_EQ(Finish(), c.code);
        EXPECT_TRUE(session_.m_hSessionCancelEvent.is_set()) << "the session would wait for a cancel";
    }
}

TEST_F(ReadThreadTest, FailedWaitCancelsTheSession) {
    TestGauge gauge;
    Start(gauge.Handle(), /*with_disconnect_event=*/false);  // a null member makes the wait fail
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(session_.m_hSessionCancelEvent.is_set());
}

TEST_F(ReadThreadTest, GaugeThatGoesAwayCancelsTheSession) {
    TestGauge gauge;
    Start(gauge.Handle());
    gauge.HangUp();
    // A read pending when the gauge goes fails and still hands over an empty report, as a failed
    // overlapped read does. On Windows the read may also start only after the gauge has gone:
    // ReadFile then fails at once and there is nothing to hand over. Either way the next read
    // finds the gauge gone, and the thread ends the session instead of waiting for a cancel.
    const std::vector<ombrix::platform::Waitable> ready_or_exit{info_.m_hPacketReadyEvent.waitable(),
                                                        info_.m_hExitEvent.waitable()};
    const ombrix::platform::WaitResult first = ombrix::platform::wait_any(ready_or_exit, kBoundMs);
    ASSERT_EQ(first.status, WaitStatus::Signalled);
#ifndef _WIN32
    EXPECT_EQ(first.index, 0u) << "the pending read hands over its empty report";
#endif
    if (first.index == 0) {
        info_.m_hPacketReadyEvent.set();  // for Take() to see
        EXPECT_EQ(Take(), (std::array<uint8_t, 65>{}));
    } else {
        info_.m_hExitEvent.set();  // for Finish() to see
    }
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(session_.m_hSessionCancelEvent.is_set());
}

}  // namespace
