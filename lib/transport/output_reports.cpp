/*
 * Builds a 65-byte report in the session's WriteInfo and writes it to the device, polling until
 * the write completes or is given up. TphidSendSinglePacket takes the report lock and keeps it
 * across WriteFunc, because the pending write reads the same buffer that the next packet would
 * overwrite. WriteFunc takes no lock itself.
 */
#include "lib/transport/output_reports.h"

#include <cstring>

#include "lib/common/trace.h"

namespace ombrix {

namespace {
constexpr int kWritePolls = 20;
constexpr uint32_t kPollIntervalMs = 1;
}  // namespace

// The lock belongs to the caller and is released when the returned object goes out of scope.
std::unique_lock<std::mutex> LockOutputReport(WriteInfo& info) {
    return std::unique_lock<std::mutex>(info.m_Lock);
}

int TphidSendSinglePacket(WriteInfo& info, uint8_t type, uint8_t length, const uint8_t* data) {
    const auto sending = LockOutputReport(info);
    auto& report = info.m_OutputReport;
    // The buffer is reused, so bytes of the last packet would otherwise follow a shorter payload.
    // Report ID and packet number stay 0.
    report.fill(0);
    report[1] = type;
    // A length of 200 becomes 60, which keeps the copy below within the buffer: 5 + 60 = 65.
    report[2] = length > kPayloadSize ? static_cast<uint8_t>(kPayloadSize) : length;
    // `data` must hold at least the clamped length. With null the payload stays zero, but the
    // length byte keeps its value.
    if (data) std::memcpy(report.data() + kPayloadOffset, data, report[2]);
    if (info.m_hUSBDevice == platform::invalid_device_handle()) {
        trace("%s: writeInfo.m_hUSBDevice == INVALID_HANDLE_VALUE\n", "TphidSendSinglePacket");
        return kPacketNotSent;
    }
    WriteFunc(&info);
    return kPacketSent;
}

// Call it with the output report locked, since the buffer must not change until the write is over.
int WriteFunc(WriteInfo* info) {
    static constexpr const char* kLabel = "WriteFunc";
    const auto device = platform::device_from_handle(info->m_hUSBDevice);
    platform::HidCapabilities caps;
    if (!device || !device->capabilities(caps)) {
        trace("%s: HidD_GetPreparsedData failed 0x%x\n", kLabel, handle_bits(info->m_hUSBDevice));
        return kWriteFailed;
    }
    // The report lives in a 65-byte buffer: a device that wants longer reports gets none rather
    // than bytes from beyond it.
    if (caps.output_report_length > info->m_OutputReport.size()) {
        trace("%s: output report length %u exceeds %u\n", kLabel,
              static_cast<unsigned>(caps.output_report_length),
              static_cast<unsigned>(info->m_OutputReport.size()));
        return kWriteFailed;
    }

    const platform::Event completion = platform::Event::create(platform::ResetMode::Manual);
    if (!completion) {
        trace("%s: CreateEvent: failed\n", kLabel);
        trace("%s: CreateEvent Failed.\nThe Operation has been aborted.\nGetLastError returned 0x%x\n",
              kLabel, 0u);
        return kWriteFailed;
    }
    if (info->m_hUSBDevice == platform::invalid_device_handle()) {
        trace("%s: invalid handle(1)\n", kLabel);
        return kWriteFailed;
    }

    // The device's own report length is written, which may be less than 65 bytes.
    const platform::IoStatus started = device->start_write(
        info->m_OutputReport.data(), caps.output_report_length, completion);
    // Only this error ends the write at once; after another one the polls below decide.
    if (!started.ok && started.error == platform::IoError::InvalidParameter) return kWriteFailed;
    if (info->m_hUSBDevice == platform::invalid_device_handle()) {
        trace("%s: invalid handle(2)\n", kLabel);
        return kWriteFailed;
    }

    platform::IoStatus last = started;
    // Polls first and sleeps after, so a write that is already complete costs no wait, and one
    // that never completes costs about 20 sleeps of 1 ms.
    for (int poll = 0; poll < kWritePolls; ++poll) {
        uint32_t written = 0;
        last = device->poll_write(written);
        if (last.ok) {
            // Set only on completion; a failed write leaves the earlier count.
            info->m_dwBytesWritten = written;
            return kWriteCompleted;
        }
        // A general failure ends the polling early, after one last sleep; other errors are polled
        // again.
        const bool device_failed = last.error == platform::IoError::GenFailure;
        platform::sleep_ms(kPollIntervalMs);
        if (device_failed) break;
    }

    trace("%s: GetOverlappedResult Failed.  The Operation has been aborted. GetLastError returned 0x%x\n",
          kLabel, last.code);
    trace("%s: The selected operation has failed.\nAn unknown error has occured.\nGetLastError returned 0x%x\n",
          kLabel, last.code);
    if (info->m_hUSBDevice == platform::invalid_device_handle()) {
        trace("%s: invalid handle(3)\n", kLabel);
    } else {
        device->cancel_io();
    }
    // The completion record and the buffer stay ours until the cancelled write has let go.
    device->finish_cancelled_write();
    return kWriteFailed;
}

}  // namespace ombrix
