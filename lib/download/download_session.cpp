#include "lib/download/download_session.h"

#include <fstream>
#include <memory>
#include <mutex>

#include "lib/common/result_codes.h"
#include "lib/common/trace.h"
#include "lib/transport/cancel.h"
#include "lib/transport/output_reports.h"
#include "lib/transport/packet_queue.h"
#include "lib/transport/read_thread.h"
#include "lib/transport/worker_threads.h"
#include "platform/hid.h"
#include "platform/session_lock.h"
#include "platform/threads.h"

namespace ombrix {

namespace {

constexpr const char* kSessionLockName = "fnTarnelM40Download";
constexpr char kHandshakeItem[] = "krxx_hid_handshake_support";
constexpr uint32_t kRequestGapMs = 10;

// The session lock: created by the first session of the process and kept for its life.
platform::SessionLock* SessionLockObject() {
    static std::mutex creation;
    static std::unique_ptr<platform::SessionLock> g_pSessionLock;
    std::lock_guard<std::mutex> lock(creation);
    if (!g_pSessionLock) g_pSessionLock = platform::SessionLock::create(kSessionLockName);
    return g_pSessionLock.get();
}

// The result of a wait for a lock that did not give it.
int32_t LockWaitResult(platform::LockWaitStatus status) {
    switch (status) {
        case platform::LockWaitStatus::Cancelled:
            return kResultCancelled;
        case platform::LockWaitStatus::TimedOut:
            return kResultLockWaitTimedOut;
        default:
            return kResultSessionLockFailed;
    }
}

platform::Event AutoEvent() { return platform::Event::create(platform::ResetMode::Auto); }

// The threads of one session. Once they run, no return leaves the session before all three have
// ended: they work on the session's queue, which goes with the session.
class SessionThreads {
public:
    SessionThreads(SessionCore& session, platform::Event read_exit, platform::Event worker1_exit,
                   platform::Event worker2_exit)
        : session_(session),
          exits_{worker1_exit.waitable(), worker2_exit.waitable(), read_exit.waitable()} {}
    ~SessionThreads() { StopAndWait(); }
    SessionThreads(const SessionThreads&) = delete;
    SessionThreads& operator=(const SessionThreads&) = delete;

    platform::Thread read, worker1, worker2;

    void Resume() {
        read.resume();
        worker1.resume();
        worker2.resume();
        running_ = true;
    }
    // Waits until every thread has set its exit event; with `stop`, tells them to stop first.
    bool WaitForExit() {
        if (!running_) return true;
        running_ = false;
        return platform::wait_all(exits_).status == platform::WaitStatus::Signalled;
    }
    // Once every thread has ended: the code of the first of worker thread 1 and the read thread
    // that ended with a failure of its own (an acknowledgement not sent, a device whose
    // capabilities cannot be read), or 0.
    int32_t Failure() {
        for (platform::Thread* t : {&worker1, &read}) {
            int32_t code = 0;
            if (*t && t->join(code) && code < 0) return code;
        }
        return 0;
    }
    void StopAndWait() {
        if (!running_) return;
        session_.readInfo.m_hCancelEvent.set();
        session_.worker1Info.m_hStopEvent.set();
        session_.worker2Info.m_hStopEvent.set();
        WaitForExit();
    }

private:
    SessionCore& session_;
    std::vector<platform::Waitable> exits_;
    bool running_ = false;
};

}  // namespace

void RemoveStaleFile(const std::filesystem::path& file) {
    bool writable = false;
    {
        // Opened for writing without being created or emptied: only a file we may change goes.
        std::fstream probe(file, std::ios::in | std::ios::out | std::ios::binary);
        writable = probe.is_open();
    }
    std::error_code ec;
    if (writable) std::filesystem::remove(file, ec);
}

void DownloadSession::End() {
    gauge_held_.reset();
    session_held_.reset();
}

SessionResult DownloadSession::Run(const SessionVariant& variant, platform::DeviceHandle device,
                                   const std::optional<std::filesystem::path>& remove_file,
                                   const platform::LockWaitLimit& lock_wait) {
    const char* const kLabel = variant.label;
    const auto failed = [](int32_t status) { return SessionResult{status, {}, {}}; };
    DATPacketList queue;

    platform::SessionLock* lock = SessionLockObject();
    if (!lock) return failed(kResultSessionLockFailed);
    m_Observer.OnPhase(DownloadPhase::WaitingForSessionLock);
    session_held_.emplace(*lock, lock_wait);
    if (!session_held_->held()) return failed(LockWaitResult(session_held_->status()));

    if (remove_file) RemoveStaleFile(*remove_file);

    const platform::Event session_cancel = AutoEvent();
    const platform::Event done = AutoEvent();
    const platform::Event packet_ready = AutoEvent();
    const platform::Event packet_taken = AutoEvent();
    const platform::Event packet_queued = AutoEvent();
    const platform::Event worker1_stop = AutoEvent();
    const platform::Event worker2_stop = AutoEvent();
    const platform::Event read_stop = AutoEvent();
    const platform::Event worker1_exit = AutoEvent();
    const platform::Event worker2_exit = AutoEvent();
    const platform::Event read_exit = AutoEvent();
    readInfo.m_hCancelEvent = read_stop;
    worker1Info.m_hStopEvent = worker1_stop;
    worker2Info.m_hStopEvent = worker2_stop;
    m_hSessionCancelEvent = session_cancel;
    // From here fnTarnelCancelIO reaches this session.
    const RunningSessionScope running(*this);

    // Both of the header's "no device" values: a null handle would reach the read thread as a
    // device without capabilities, which ends the thread and leaves the session waiting.
    if (device == platform::invalid_device_handle() || device == nullptr) {
        trace("%s: line %d: hDev == INVALID_HANDLE_VALUE\n", kLabel, __LINE__);
        return failed(kResultInvalidHandle);
    }

    // The session lock keeps this user's downloads apart; the gauge's own lock keeps apart the
    // downloads of every process that opened it, whoever runs it. It is waited for like the
    // session lock, and held until the session goes.
    gauge_ = platform::device_from_handle(device);
    if (gauge_) {
        gauge_held_.emplace(gauge_, lock_wait);
        if (!gauge_held_->held()) {
            trace("%s: line %d: the gauge's lock cannot be taken\n", kLabel, __LINE__);
            return failed(LockWaitResult(gauge_held_->status()));
        }
    }
    // Whatever the gauge sent before now answered somebody else's request (a download that
    // ran while this one waited, or one that was cancelled): none of it is this response.
    if (gauge_) gauge_->discard_input();
    m_Observer.OnPhase(DownloadPhase::WaitingForGauge);

    // Worker thread 2, which handles the packets of these types, works for this session.
    for (const auto& r : variant.registrations) {
        if (!queue.RegisterDATNotification(r.type, this)) {
            trace(r.failure_trace, kLabel, __LINE__);
            return failed(kResultRegistrationFailed);
        }
    }

    readInfo.m_hDisconnectEvent = AutoEvent();
    readInfo.m_hDeviceChangeEvent = AutoEvent();
    readInfo.m_hReadEvent = platform::Event::create(platform::ResetMode::Manual);
    readInfo.m_hUSBDevice = device;
    readInfo.m_hPacketReadyEvent = packet_ready;
    readInfo.m_hPacketTakenEvent = packet_taken;
    readInfo.m_hExitEvent = read_exit;

    SessionThreads threads(*this, read_exit, worker1_exit, worker2_exit);
    threads.read = platform::Thread::create_suspended([this] { return ReadThread(*this); });
    if (!threads.read) {
        trace("%s: m_pReadThread == NULL\n", kLabel);
        return failed(kResultThreadNotCreated);
    }

    worker1Info.m_hPacketReadyEvent = packet_ready;
    worker1Info.m_hPacketTakenEvent = packet_taken;
    worker1Info.m_hPacketQueuedEvent = packet_queued;
    worker1Info.m_hExitEvent = worker1_exit;
    worker1Info.m_pBufferLock = &readInfo.m_BufferLock;
    worker1Info.m_pBuffer = &readInfo.m_Buffer;
    worker1Info.m_pPacketList = &queue;
    worker1Info.m_hUSBDevice = device;
    threads.worker1 = platform::Thread::create_suspended([this] { return WorkerThread1(*this); });
    if (!threads.worker1) {
        trace("%s: pWorker1 == NULL\n", kLabel);
        return failed(kResultThreadNotCreated);
    }

    worker2Info.m_hPacketQueuedEvent = packet_queued;
    worker2Info.m_hStopReadEvent = read_stop;
    worker2Info.m_hStopWorker1Event = worker1_stop;
    worker2Info.m_hDoneEvent = done;
    worker2Info.m_hExitEvent = worker2_exit;
    worker2Info.m_pPacketList = &queue;
    threads.worker2 = platform::Thread::create_suspended([this] { return WorkerThread2(*this); });
    if (!threads.worker2) {
        trace("%s: pWorker2 == NULL\n", kLabel);
        return failed(kResultThreadNotCreated);
    }

    threads.Resume();
    {
        const auto sending = LockOutputReport(writeInfo);
        writeInfo.m_hUSBDevice = device;
    }

    if (variant.handshake_request) {
        if (TphidSendSinglePacket(writeInfo, KR41_DataReq, sizeof kHandshakeItem - 1,
                                  reinterpret_cast<const uint8_t*>(kHandshakeItem)) ==
            kPacketNotSent) {
            trace("%s: line %d: TphidSendSinglePacket error \n", kLabel, __LINE__);
            return failed(kResultSendFailed);
        }
    }
    // The gauge needs a moment between the two requests.
    platform::sleep_ms(kRequestGapMs);

    {
        const auto sending = LockOutputReport(writeInfo);
        writeInfo.m_OutputReport.fill(0);
        writeInfo.m_OutputReport[1] = variant.main_request;
        if (writeInfo.m_hUSBDevice == platform::invalid_device_handle()) {
            trace("%s: writeInfo.m_hUSBDevice == INVALID_HANDLE_VALUE\n", "TphidSendSinglePacket");
            trace("%s: line %d: TphidSendSinglePacket error \n", kLabel, __LINE__);
            return failed(kResultSendFailed);
        }
        WriteFunc(&writeInfo);
    }

    const platform::WaitResult answer =
        platform::wait_any({done.waitable(), session_cancel.waitable()});
    m_Observer.OnPhase(DownloadPhase::Finishing);
    if (answer.status != platform::WaitStatus::Signalled) {
        trace("%s: line %d: wait failed\n", kLabel, __LINE__);
        return failed(kResultWaitFailed);
    }
    if (answer.index == 1) {
        trace("%s: line %d: cancel event (either user initiated, or internal error\n", kLabel, __LINE__);
        SignalCancel(*this);
        threads.WaitForExit();
        platform::close_device_handle(device);
        // A thread that failed cancelled the session itself: its failure is the result.
        const int32_t failure = threads.Failure();
        return failed(failure < 0 ? failure : kResultCancelled);
    }

    // The response has ended: worker thread 2 has stopped the others and ends itself. The device
    // is closed once none of them can touch it any more.
    threads.StopAndWait();
    platform::close_device_handle(device);
    // A response that could not be put together is no answer: nothing is saved or written, and
    // the caller learns why rather than a length or a file that looks complete.
    if (worker2Info.m_nResult < 0) {
        trace("%s: line %d: response failed %d\n", kLabel, __LINE__, worker2Info.m_nResult);
        return failed(worker2Info.m_nResult);
    }

    for (const auto& r : variant.registrations) {
        if (!queue.UnregisterDATNotification(r.type, this)) {
            trace("%s: line %d: Failed Packet UnregisterDATNotification\n", kLabel, __LINE__);
            return failed(kResultSendFailed);
        }
    }
    SessionResult result;
    result.document = std::move(worker2Info.m_strBatchXml);
    result.adhesion_data = std::move(worker2Info.m_PxData);
    return result;
}

}  // namespace ombrix
