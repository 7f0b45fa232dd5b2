// The library's process-wide state: the output record and the three thread blocks that every
// download fills anew, the session cancel event and the handshake flag.
//
// One download runs at a time (the session lock), and the threads of a download get their block
// before they start and are gone before the next download touches it. The only other reader is
// fnTarnelCancelIO, which may come from any thread at any time; the four events it signals are
// therefore stored and read under a lock of their own (CancelSignals).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "lib/transport/packet.h"
#include "platform/events.h"
#include "platform/hid.h"
#include "platform/notify.h"

namespace ombrix {

class DATPacketList;

// Output record (writeInfo): everything sent to a gauge goes out of m_OutputReport.
struct WriteInfo {
    platform::DeviceHandle m_hUSBDevice = platform::invalid_device_handle();
    std::array<uint8_t, kPacketSize> m_OutputReport{};
    uint32_t m_dwBytesWritten = 0;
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
    platform::NotifyTarget m_hNotifyWnd = nullptr;
    uint32_t m_nNotifyMessages[2] = {0, 0};  // [0] end of download, [1] every report read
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

extern WriteInfo writeInfo;
extern ReadInfo readInfo;
extern Worker1Info worker1Info;
extern Worker2Info worker2Info;
// Wakes the waiting download as cancelled.
extern platform::Event g_hSessionCancelEvent;
// Set when the gauge of the running download has confirmed the HID handshake; cleared when a
// download starts.
extern std::atomic<bool> g_bHidHandshakeSupport;

// The four events fnTarnelCancelIO signals, in its order.
struct CancelSignals {
    platform::Event read_cancel;
    platform::Event worker1_stop;
    platform::Event worker2_stop;
    platform::Event session_cancel;
};
CancelSignals current_cancel_signals();
// Stores the four events in their blocks (and g_hSessionCancelEvent) at once.
void install_cancel_signals(const CancelSignals& signals);

// A device handle as trace texts print it ("0x%x").
unsigned handle_bits(platform::DeviceHandle handle);

}  // namespace ombrix
