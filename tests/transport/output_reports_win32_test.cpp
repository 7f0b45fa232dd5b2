// A write the gauge never takes, on the kernel's own calls: the library's end of a named pipe
// whose other end nobody reads. The pipe fills, WriteFile stays pending, WriteFunc polls it with
// GetOverlappedResult and cancels it with CancelIo.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "lib/transport/output_reports.h"
#include "platform/win32/hid_seam.h"

namespace {


HANDLE g_unread_client = INVALID_HANDLE_VALUE;

bool UnreadCapabilities(HANDLE device, ombrix::platform::HidCapabilities& out) {
    if (device != g_unread_client) return false;
    out = ombrix::platform::HidCapabilities{ombrix::platform::kReportSize, ombrix::platform::kReportSize};
    return true;
}

// A message-mode pipe with room for a few reports; the test reads the server end itself.
struct UnreadPipe {
    HANDLE server = INVALID_HANDLE_VALUE;
    HANDLE client = INVALID_HANDLE_VALUE;
    UnreadPipe() {
        const std::wstring name =
            L"\\\\.\\pipe\\ombrix-unread-" + std::to_wstring(GetCurrentProcessId());
        server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 256,
                                  256, 0, nullptr);
        EXPECT_NE(server, INVALID_HANDLE_VALUE);
        client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
        EXPECT_NE(client, INVALID_HANDLE_VALUE);
        g_unread_client = client;
        ombrix::platform::win32::set_capabilities_seam(&UnreadCapabilities);
    }
    ~UnreadPipe() {
        ombrix::platform::win32::set_capabilities_seam(nullptr);
        g_unread_client = INVALID_HANDLE_VALUE;
        CloseHandle(client);
        CloseHandle(server);
    }
    // The reports waiting in the pipe, taken out.
    size_t Drain() {
        size_t reports = 0;
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(server, nullptr, 0, nullptr, &available, nullptr) || available == 0) {
                return reports;
            }
            uint8_t buffer[256];
            OVERLAPPED read{};
            read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            DWORD n = 0;
            const bool ok = ReadFile(server, buffer, sizeof buffer, nullptr, &read) ||
                            (GetLastError() == ERROR_IO_PENDING &&
                             GetOverlappedResult(server, &read, &n, TRUE));
            CloseHandle(read.hEvent);
            if (!ok) return reports;
            ++reports;
        }
    }
};

class RawDeviceOutput : public ::testing::Test {
protected:
    ombrix::WriteInfo writeInfo;
};

TEST_F(RawDeviceOutput, WriteThatNeverCompletesIsCancelled) {
    UnreadPipe pipe;
    const uint8_t filler[65] = {};
    size_t queued = 0;
    // Fill the pipe until a write stays pending: the gauge has stopped reading.
    {
        const auto device = ombrix::platform::device_from_handle(pipe.client);
        ASSERT_TRUE(device);
        for (; queued < 1000; ++queued) {
            if (!device->start_write(filler, sizeof filler, ombrix::platform::Event()).ok) break;
        }
        EXPECT_TRUE(device->cancel_io());
    }
    ASSERT_GT(queued, 0u);
    ASSERT_LT(queued, 1000u);

    writeInfo.m_hUSBDevice = pipe.client;
    EXPECT_EQ(ombrix::WriteFunc(&writeInfo), 0);
    EXPECT_EQ(ombrix::TphidSendSinglePacket(writeInfo, 0x4A, 4, filler), 0) << "the failed write does not show";
    EXPECT_EQ(pipe.Drain(), queued) << "cancelled writes never reach the gauge later";
    EXPECT_EQ(ombrix::WriteFunc(&writeInfo), 1) << "the device works again once it reads";
    EXPECT_EQ(pipe.Drain(), 1u);
}

}  // namespace
