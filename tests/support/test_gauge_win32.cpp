// The stand-in's channel on Windows: an overlapped message-mode named pipe. Its client end is the
// library's device handle, read and written through the same overlapped ReadFile and WriteFile,
// GetOverlappedResult and CancelIo calls as a HID device; each message is one report, report ID
// first, as HID reports are. The server end is served by a thread. A pipe has no HID capabilities,
// so its report lengths come through the seam of platform/win32/hid_seam.h.
#include <windows.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/win32/hid_seam.h"
#include "test_gauge.h"

namespace ombrix::testing {

namespace {

// The report lengths of the pipes that stand in for gauges, by the library's handle.
struct PipeEntry {
    const void* owner;
    platform::HidCapabilities caps;
};
std::mutex g_pipes_mutex;
std::map<HANDLE, PipeEntry> g_pipes;

bool PipeCapabilities(HANDLE device, platform::HidCapabilities& out) {
    std::lock_guard<std::mutex> lock(g_pipes_mutex);
    const auto it = g_pipes.find(device);
    if (it == g_pipes.end()) return false;
    out = it->second.caps;
    return true;
}

std::atomic<unsigned> g_pipe_number{0};

HANDLE ManualEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

class TestGauge::Channel {
public:
    Channel(TestGauge& owner, const GaugeDescription& identity) : owner_(owner) {
        const std::wstring name = L"\\\\.\\pipe\\ombrix-test-gauge-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(g_pipe_number++);
        server_ = CreateNamedPipeW(name.c_str(),
                                   PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT |
                                       PIPE_REJECT_REMOTE_CLIENTS,
                                   1, 4096, 4096, 0, nullptr);
        if (server_ == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateNamedPipe");
        client_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
        if (client_ == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFile on the pipe");
        // One ReadFile, one report, as on a HID device.
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState(client_, &mode, nullptr, nullptr);
        // The client is there before the server listens: ConnectNamedPipe says it is connected.
        OVERLAPPED connect{};
        connect.hEvent = ManualEvent();
        if (!ConnectNamedPipe(server_, &connect) && GetLastError() == ERROR_IO_PENDING) {
            DWORD n = 0;
            GetOverlappedResult(server_, &connect, &n, TRUE);
        }
        CloseHandle(connect.hEvent);

        stop_ = ManualEvent();
        read_event_ = ManualEvent();
        write_event_ = ManualEvent();
        {
            std::lock_guard<std::mutex> lock(g_pipes_mutex);
            g_pipes[client_] = PipeEntry{this, identity.caps};
        }
        platform::win32::set_capabilities_seam(&PipeCapabilities);
        thread_ = std::thread([this] { Serve(); });
    }

    ~Channel() {
        SetEvent(stop_);
        thread_.join();
        const bool closed = HandleClosed();
        {
            // Once the library has closed its handle the number may name somebody else's pipe.
            std::lock_guard<std::mutex> lock(g_pipes_mutex);
            const auto it = g_pipes.find(client_);
            if (it != g_pipes.end() && it->second.owner == this) g_pipes.erase(it);
        }
        // A handle no download closed is closed here, like a host closes what it opened.
        if (!closed) CloseHandle(client_);
        CloseHandle(server_);
        CloseHandle(stop_);
        CloseHandle(read_event_);
        CloseHandle(write_event_);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    platform::DeviceHandle Handle() { return client_; }

    // A pipe whose client end has been closed is broken; after HangUp it is merely disconnected.
    bool HandleClosed() const {
        DWORD available = 0;
        if (PeekNamedPipe(server_, nullptr, 0, nullptr, &available, nullptr)) return false;
        return GetLastError() == ERROR_BROKEN_PIPE;
    }

    // One message: the report ID (0), then the report.
    void SendReport(const uint8_t* data, size_t size) {
        std::lock_guard<std::mutex> lock(send_mutex_);
        if (hung_up_) return;
        std::vector<uint8_t> message(size + 1, 0);
        std::copy(data, data + size, message.begin() + 1);
        OVERLAPPED write{};
        write.hEvent = write_event_;
        ResetEvent(write_event_);
        if (WriteFile(server_, message.data(), static_cast<DWORD>(message.size()), nullptr, &write)) {
            return;
        }
        if (GetLastError() != ERROR_IO_PENDING) return;
        // The library is not reading: wait for room, or for the end of the test.
        const HANDLE wait[2] = {write_event_, stop_};
        if (WaitForMultipleObjects(2, wait, FALSE, INFINITE) != WAIT_OBJECT_0) {
            CancelIoEx(server_, &write);
        }
        DWORD n = 0;
        GetOverlappedResult(server_, &write, &n, TRUE);
    }

    void HangUp() {
        std::lock_guard<std::mutex> lock(send_mutex_);
        hung_up_ = true;
        DisconnectNamedPipe(server_);
    }

private:
    void Serve() {
        for (;;) {
            uint8_t buffer[256];
            OVERLAPPED read{};
            read.hEvent = read_event_;
            ResetEvent(read_event_);
            DWORD n = 0;
            bool ok = ReadFile(server_, buffer, sizeof buffer, nullptr, &read);
            if (ok || GetLastError() == ERROR_IO_PENDING) {
                const HANDLE wait[2] = {read_event_, stop_};
                if (WaitForMultipleObjects(2, wait, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    CancelIoEx(server_, &read);
                    GetOverlappedResult(server_, &read, &n, TRUE);
                    return;
                }
                ok = GetOverlappedResult(server_, &read, &n, FALSE);
            }
            if (!ok) {
                // The library's end is gone, or we hung up: wait only for the end of the test.
                WaitForSingleObject(stop_, INFINITE);
                return;
            }
            const std::vector<DATPacket> reply = owner_.OnReport(
                std::vector<uint8_t>(buffer, buffer + n), std::chrono::system_clock::now());
            for (const DATPacket& packet : reply) SendReport(packet.data() + 1, kPacketSize - 1);
        }
    }

    TestGauge& owner_;
    HANDLE server_ = INVALID_HANDLE_VALUE;
    HANDLE client_ = INVALID_HANDLE_VALUE;
    HANDLE stop_ = nullptr;
    HANDLE read_event_ = nullptr;
    HANDLE write_event_ = nullptr;
    std::mutex send_mutex_;
    bool hung_up_ = false;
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
