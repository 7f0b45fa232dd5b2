/*
 * Runs the two worker threads of a download against real events and a test gauge. Worker 1 takes
 * each report from a one-slot buffer, acknowledges it where the handshake asks for that, and puts
 * it in the packet queue; worker 2 reads the queue, joins the batch text and publishes it with a
 * result. The tests play the neighbouring threads: they fill the slot, set the stop events and
 * wait for the exit event before joining. Events, buffer and queue have to be in place before a
 * thread is resumed.
 */
#include "lib/transport/worker_threads.h"

#include <gtest/gtest.h>

#include "lib/common/result_codes.h"
#include "lib/transport/packet_queue.h"
#include "platform/threads.h"
#include "test_gauge.h"

namespace {

using ombrix::testing::MakePacket;
using ombrix::testing::TestGauge;
using ombrix::platform::Event;
using ombrix::platform::ResetMode;

constexpr uint32_t kBoundMs = 20000;

// A wait that succeeds on an auto-reset event also resets it, so each set() satisfies one call.
// The bound turns a hang into a failed expectation.
bool Signalled(const Event& e, uint32_t bound = kBoundMs) {
    return ombrix::platform::wait_any({e.waitable()}, bound).status == ombrix::platform::WaitStatus::Signalled;
}

// Owns all that worker 1 works on and starts it for each test. info_ refers into session_, so it
// has to be declared after it; thread_ comes last and is therefore destroyed before the objects
// the thread uses.
class Worker1 : public ::testing::Test {
protected:
    void SetUp() override {
        info_.m_hPacketReadyEvent = Event::create(ResetMode::Auto);
        info_.m_hPacketTakenEvent = Event::create(ResetMode::Auto);
        info_.m_hPacketQueuedEvent = Event::create(ResetMode::Auto);
        info_.m_hStopEvent = Event::create(ResetMode::Auto);
        info_.m_hExitEvent = Event::create(ResetMode::Auto);
        info_.m_pBufferLock = &lock_;
        info_.m_pBuffer = &buffer_;
        info_.m_pPacketList = &queue_;
        info_.m_hUSBDevice = gauge_.Handle();
        for (uint8_t t : {0x03, 0x04, 0x05, 0x29}) queue_.RegisterDATNotification(t, &receiver_);
        thread_ = ombrix::platform::Thread::create_suspended([this] { return ombrix::WorkerThread1(session_); });
        thread_.resume();
    }
    // What the read thread does: put a report in the slot and say so.
    void Offer(const ombrix::DATPacket& p) {
        {
            // The lock is released before the ready event is set, so the worker does not wake only
            // to wait for the buffer.
            std::lock_guard<std::mutex> lock(lock_);
            buffer_ = p.bytes();
        }
        info_.m_hPacketReadyEvent.set();
        // Waiting here keeps the next report from overwriting one not yet taken. A failed ASSERT
        // leaves only Offer, not the test that called it.
        ASSERT_TRUE(Signalled(info_.m_hPacketTakenEvent));
        std::lock_guard<std::mutex> lock(lock_);
        EXPECT_EQ(buffer_, (std::array<uint8_t, 65>{})) << "the slot is cleared";
    }
    int32_t Finish() {
        EXPECT_TRUE(Signalled(info_.m_hExitEvent));
        // Starts at 1 so that a join which writes no code is not mistaken for a result of 0.
        int32_t code = 1;
        EXPECT_TRUE(thread_.join(code));
        return code;
    }

    const char receiver_ = 0;
    TestGauge gauge_;
    std::mutex lock_;
    std::array<uint8_t, 65> buffer_{};
    ombrix::DATPacketList queue_;
    ombrix::DownloadObserver observer_;
    ombrix::SessionCore session_{observer_};
    ombrix::Worker1Info& info_ = session_.worker1Info;
    ombrix::platform::Thread thread_;
};

TEST_F(Worker1, AcknowledgesBatchPacketsOnlyWithTheHandshake) {
    session_.writeInfo.m_hUSBDevice = gauge_.Handle();
    session_.m_bHidHandshakeSupport = false;
    Offer(MakePacket(0x04, 2, 0, "ab"));
    // This wait shows that the packet was handled while the handshake was still off, before the
    // flag changes below.
    ASSERT_TRUE(Signalled(info_.m_hPacketQueuedEvent));

    session_.m_bHidHandshakeSupport = true;
    // The last packet repeats number 0x0102: worker 1 acknowledges and queues it again, and leaves
    // duplicates to others.
    const std::vector<ombrix::DATPacket> packets = {
        MakePacket(0x03, 0, 0), MakePacket(0x04, 2, 0x0102, "cd"), MakePacket(0x29, 1, 7, "p"),
        MakePacket(0x05, 0, 0), MakePacket(0x04, 2, 0x0102, "cd")};
    for (const auto& p : packets) {
        Offer(p);
        ASSERT_TRUE(Signalled(info_.m_hPacketQueuedEvent));
    }
    ASSERT_TRUE(gauge_.WaitForReports(4));
    const auto acks = gauge_.Received();
    ASSERT_EQ(acks.size(), 4u) << "the progress packet is not acknowledged";
    // Positions of the acknowledged packets; index 2, the 0x29 packet, is left out.
    const size_t batch_index[] = {0, 1, 3, 4};
    for (size_t i = 0; i < acks.size(); ++i) {
        const auto& p = packets[batch_index[i]];
        std::vector<uint8_t> expected(65, 0);
        expected[1] = 0x4A;
        expected[2] = 4;
        // Bytes 5 to 8 repeat the packet's type, length and number, low byte first. For the 0x04
        // packet numbered 0x0102 they are 04 02 02 01.
        for (int k = 1; k <= 4; ++k) expected[4 + k] = p[k];
        EXPECT_EQ(acks[i], expected) << i;
    }
    // One packet from before the handshake plus five after it: the queue gets them whether
    // acknowledged or not.
    EXPECT_EQ(queue_.size_for_testing(), 6u);
    info_.m_hStopEvent.set();
    EXPECT_EQ(Finish(), 0);
}

TEST_F(Worker1, AcknowledgementThatCannotBeSentEndsTheThreadAndTheSession) {
    session_.m_bHidHandshakeSupport = true;
    session_.writeInfo.m_hUSBDevice = ombrix::platform::invalid_device_handle();
    session_.m_hSessionCancelEvent = Event::create(ResetMode::Auto);
    // Offer still sees the slot cleared and the taken event set, so the failed send does not hold
    // up the read side.
    Offer(MakePacket(0x04, 2, 0, "ab"));
    EXPECT_EQ(Finish(), ombrix::kResultSendFailed);
    EXPECT_TRUE(session_.m_hSessionCancelEvent.is_set()) << "the session would wait for a cancel";
    EXPECT_FALSE(info_.m_hPacketQueuedEvent.is_set()) << "nothing was offered to the queue";
    EXPECT_EQ(queue_.size_for_testing(), 0u);
}

// The queued event follows what InsertPacket returns, not whether the queue grew, so worker 2 has
// to cope with being woken for nothing.
TEST_F(Worker1, UnregisteredPacketsAreStillQueuedAsOffered) {
    Offer(MakePacket(0x36, 1, 0, "x"));  // dropped by the queue, which still says true
    EXPECT_TRUE(Signalled(info_.m_hPacketQueuedEvent));
    EXPECT_EQ(queue_.size_for_testing(), 0u);
    info_.m_hStopEvent.set();
    EXPECT_EQ(Finish(), 0);
}

TEST(Worker2, EndOfResponseAndStop) {
    struct Case {
        const char* name;
        std::vector<ombrix::DATPacket> packets;
        bool done;
        std::string text;
        int32_t result;
    };
    // In the second case packet 1 is missing between 0 and 2. The "ab" already joined is then
    // discarded, so a partial response cannot pass for a whole one.
    const Case cases[] = {
        {"a complete response stops the others and says done",
         {MakePacket(0x03, 0, 0), MakePacket(0x04, 2, 0, "ab"), MakePacket(0x05, 0, 0)}, true, "ab", 1},
        {"a gap without handshake ends it the same way, as failed and with nothing kept",
         {MakePacket(0x04, 2, 0, "ab"), MakePacket(0x04, 2, 2, "cd")}, true, "",
         ombrix::kResultPacketsLost},
        {"a stop publishes what has arrived, without done", {MakePacket(0x04, 2, 0, "ab")}, false, "ab", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char receiver = 0;
        ombrix::DATPacketList queue;
        for (uint8_t t : {0x03, 0x04, 0x05}) queue.RegisterDATNotification(t, &receiver);
        for (const auto& p : c.packets) queue.InsertPacket(p);
        ombrix::DownloadObserver observer;
        ombrix::SessionCore session(observer);
        ombrix::Worker2Info& info = session.worker2Info;
        // Leftovers that the thread has to replace: the second case ends with empty text and the
        // third with result 0, so neither value may survive.
        info.m_strBatchXml = "from an earlier download";
        info.m_nResult = 7;
        info.m_hPacketQueuedEvent = Event::create(ResetMode::Auto);
        info.m_hStopReadEvent = Event::create(ResetMode::Auto);
        info.m_hStopWorker1Event = Event::create(ResetMode::Auto);
        info.m_hStopEvent = Event::create(ResetMode::Auto);
        info.m_hDoneEvent = Event::create(ResetMode::Auto);
        info.m_hExitEvent = Event::create(ResetMode::Auto);
        info.m_pPacketList = &queue;
        // Both at once: the queued packets come first, then the stop, when the response has not
        // ended by then.
        info.m_hPacketQueuedEvent.set();
        info.m_hStopEvent.set();
        ombrix::platform::Thread t = ombrix::platform::Thread::create_suspended([&] { return ombrix::WorkerThread2(session); });
        t.resume();
        ASSERT_TRUE(Signalled(info.m_hExitEvent));
        int32_t code = 1;
        ASSERT_TRUE(t.join(code));
        // The thread's own exit code is 0 even when packets were lost; that outcome is reported in
        // m_nResult.
        EXPECT_EQ(code, 0);
        EXPECT_EQ(info.m_strBatchXml, c.text);
        EXPECT_EQ(info.m_nResult, c.result);
        // The three events go together: worker 2 sets them when it ends the response itself, and
        // leaves them alone when it was told to stop.
        EXPECT_EQ(info.m_hDoneEvent.is_set(), c.done);
        EXPECT_EQ(info.m_hStopReadEvent.is_set(), c.done);
        EXPECT_EQ(info.m_hStopWorker1Event.is_set(), c.done);
    }
}

}  // namespace
