// What the threads of one download share: the output record and the three thread blocks, the
// session's cancel event, the handshake flag and the observer. The download session
// (lib/download/download_session.h) is one; each thread gets a reference to it and reads its own
// block there. Nothing here is process-wide: two sessions never share a block, and the session
// lock keeps two downloads from talking to gauges at once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "lib/transport/download_observer.h"
#include "lib/transport/packet.h"
#include "platform/events.h"
#include "platform/hid.h"

namespace ombrix {

class DATPacketList;

// Output record (writeInfo): everything sent to a gauge goes out of m_OutputReport.
struct WriteInfo {
    platform::DeviceHandle m_hUSBDevice = platform::invalid_device_handle();
    std::array<uint8_t, kPacketSize> m_OutputReport{};
    uint32_t m_dwBytesWritten = 0;
    // The output-report lock (LockOutputReport, output_reports.h).
    std::mutex m_Lock;
};

// The read thread's block. The first four events are its wait set, in this order.
struct ReadInfo {
    platform::Event m_hCancelEvent;        // 0: stop reading
    platform::Event m_hDisconnectEvent;    // 1: nothing sets it
    platform::Event m_hDeviceChangeEvent;  // 2: nothing sets it
    platform::Event m_hReadEvent;          // manual reset; the read's completion event
    platform::DeviceHandle m_hUSBDevice = platform::invalid_device_handle();
    platform::Event m_hPacketReadyEvent;
    platform::Event m_hPacketTakenEvent;
    platform::Event m_hExitEvent;
    std::array<uint8_t, kPacketSize> m_Buffer{};
    // Makes m_Buffer a single slot: held by the read thread from just before a read starts until
    // it has completed, and by worker thread 1 while it copies the report out.
    std::mutex m_BufferLock;
    uint32_t m_dwBytesRead = 0;
};

// Worker thread 1's block.
struct Worker1Info {
    platform::Event m_hPacketReadyEvent;
    platform::Event m_hPacketTakenEvent;
    platform::Event m_hPacketQueuedEvent;
    platform::Event m_hStopEvent;
    platform::Event m_hExitEvent;
    std::mutex* m_pBufferLock = nullptr;
    std::array<uint8_t, kPacketSize>* m_pBuffer = nullptr;  // the read thread's m_Buffer
    DATPacketList* m_pPacketList = nullptr;
    platform::DeviceHandle m_hUSBDevice = platform::invalid_device_handle();
};

// Worker thread 2's block; it also carries the results of a download.
struct Worker2Info {
    platform::Event m_hPacketQueuedEvent;
    platform::Event m_hStopReadEvent;
    platform::Event m_hStopWorker1Event;
    platform::Event m_hStopEvent;
    platform::Event m_hDoneEvent;
    platform::Event m_hExitEvent;
    DATPacketList* m_pPacketList = nullptr;
    std::string m_strBatchXml;
    std::vector<uint8_t> m_PxData;
    // How the response ended: 1 complete, 0 when the thread was stopped first, or the handler's
    // failure (-206) when it could not be put together; the two results above are empty then.
    int32_t m_nResult = 0;
};

// The part of a download session its threads see. Its events are made by the session before any
// thread starts and stay until all of them have ended.
struct SessionCore {
    explicit SessionCore(DownloadObserver& observer) : m_Observer(observer) {}
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;

    WriteInfo writeInfo;
    ReadInfo readInfo;
    Worker1Info worker1Info;
    Worker2Info worker2Info;
    // Wakes the waiting session as cancelled: set by a thread that fails, and by a cancel.
    platform::Event m_hSessionCancelEvent;
    // Set when this session's gauge has confirmed the HID handshake; false until then, so that a
    // gauge without it is never acknowledged, nor its gaps waited out, because another had it.
    std::atomic<bool> m_bHidHandshakeSupport{false};
    DownloadObserver& m_Observer;
};

// A device handle as trace texts print it ("0x%x").
unsigned handle_bits(platform::DeviceHandle handle);

}  // namespace ombrix
