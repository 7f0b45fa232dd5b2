// HID devices through the Windows device setup and HID support libraries, with overlapped I/O.
#include <windows.h>

#include <sddl.h>
#include <setupapi.h>
// MinGW-w64's HID headers declare C functions without C++ guards.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "platform/win32/hid_seam.h"
#include "platform/win32/wait_handle.h"

namespace ombrix::platform {

namespace {

// Consulted by capabilities only after the HID library has failed on a handle; null means there is
// nothing to ask. It is atomic so that it can be set while devices are in use on other threads.
std::atomic<win32::CapabilitiesSeam> g_capabilities_seam{nullptr};

// Call this straight after the failed call, before anything else can change the last error. The
// raw code is kept beside its class, so a code that falls under Other can still be told apart.
// Pending means that an overlapped request is under way, not that it failed.
IoStatus status_of_last_error() {
    IoStatus s;
    s.code = GetLastError();
    switch (s.code) {
        case ERROR_IO_PENDING: s.error = IoError::Pending; break;
        case ERROR_IO_INCOMPLETE: s.error = IoError::Incomplete; break;
        case ERROR_INVALID_PARAMETER: s.error = IoError::InvalidParameter; break;
        // A pipe whose other end has gone is a device that has gone (the tests' stand-in gauge).
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_BROKEN_PIPE:
        case ERROR_PIPE_NOT_CONNECTED: s.error = IoError::DeviceNotConnected; break;
        case ERROR_GEN_FAILURE: s.error = IoError::GenFailure; break;
        case ERROR_SUCCESS: s.error = IoError::None; break;
        default: s.error = IoError::Other; break;
    }
    return s;
}

// The gauge's lock across users and sessions: a mutex in the global namespace named after the
// gauge's identity, which every handle to it can read, so that two handles opened by different
// programs meet at one lock. Everybody may wait on it and release it; nobody else may change it.
HANDLE open_gauge_mutex(uint16_t vendor_id, uint16_t product_id, const std::u16string& serial) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a over the serial number's characters
    for (const char16_t c : serial) {
        hash = (hash ^ static_cast<uint64_t>(c)) * 1099511628211ull;
    }
    // Vendor 0x1234 and product 0x00ab give "ombrix-gauge-1234-00ab-" and then the hash as 16 hex
    // digits. Every program must build the name in the same way, or two of them would lock
    // different mutexes for one gauge.
    char name[96];
    std::snprintf(name, sizeof name, "ombrix-gauge-%04x-%04x-%016llx",
                  static_cast<unsigned>(vendor_id), static_cast<unsigned>(product_id),
                  static_cast<unsigned long long>(hash));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Synchronize and modify state (0x00100001) for everyone; the creator owns it.
    ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;0x00100001;;;WD)(A;;GA;;;CO)",
                                                         SDDL_REVISION_1, &descriptor, nullptr);
    // If the conversion failed, descriptor is still null and the mutex is created with default
    // security instead.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE mutex = nullptr;
    // The global name is seen from all sessions. The plain name is the fallback when that one can
    // be neither created nor opened, and it meets only programs in the same session.
    for (const std::string prefix : {"Global\\", ""}) {
        const std::string full = prefix + name;
        // Created without taking ownership, since lock_exclusive_within does the waiting. If the
        // mutex exists, CreateMutexA asks for full access to it, which another user's mutex may
        // refuse; OpenMutexA then asks only for the two rights granted to everyone.
        mutex = CreateMutexA(descriptor ? &attributes : nullptr, FALSE, full.c_str());
        if (!mutex) mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, full.c_str());
        if (mutex) break;
    }
    if (descriptor) LocalFree(descriptor);
    return mutex;
}

// One opened HID interface. A device made from a caller's handle does not own it: the handle is
// closed only through close_device_handle.
class Win32HidDevice final : public HidDevice {
public:
    Win32HidDevice(HANDLE h, bool owns, std::string path = {})
        : handle_(h), owns_(owns), path_(std::move(path)) {}
    ~Win32HidDevice() override {
        Win32HidDevice::unlock_exclusive();
        // The kernel may still write into our completion records: wait until it has let go.
        for (auto* io : {&read_, &write_}) {
            if (io->started) {
                // Cancelling only asks for an end, and the request may still complete normally.
                // The blocking GetOverlappedResult returns after either outcome, and only then may
                // the buffers be freed and the handle closed.
                CancelIoEx(handle_, &io->overlapped);
                DWORD n = 0;
                GetOverlappedResult(handle_, &io->overlapped, &n, TRUE);
            }
        }
        if (owns_) CloseHandle(handle_);
    }
    Win32HidDevice(const Win32HidDevice&) = delete;
    Win32HidDevice& operator=(const Win32HidDevice&) = delete;

    // Gives up ownership but keeps the handle value, so the destructor can still end requests of
    // this object while leaving the handle open for its new owner.
    HANDLE release() {
        owns_ = false;
        return handle_;
    }

    bool attributes(uint16_t& vendor_id, uint16_t& product_id) override {
        HIDD_ATTRIBUTES a{};
        a.Size = sizeof a;
        if (!HidD_GetAttributes(handle_, &a)) return false;
        vendor_id = a.VendorID;
        product_id = a.ProductID;
        return true;
    }

    bool serial_number(std::u16string& out) override {
        wchar_t buffer[1024] = {};
        // The size is given in bytes, not characters: 1024 characters of two bytes make 2048.
        if (!HidD_GetSerialNumberString(handle_, buffer, sizeof buffer)) return false;
        // Guarantees that wcslen stops inside the buffer, even if the device's string filled it
        // completely; such a string is cut to 1023 characters.
        buffer[1023] = L'\0';
        // wchar_t is 16 bits wide on Windows, so the characters can be taken over unchanged.
        out.assign(reinterpret_cast<const char16_t*>(buffer), wcslen(buffer));
        return true;
    }

    std::string location() const override { return path_; }

    bool capabilities(HidCapabilities& out) override {
        PHIDP_PREPARSED_DATA data = nullptr;
        if (!HidD_GetPreparsedData(handle_, &data)) {
            const DWORD error = GetLastError();
            const win32::CapabilitiesSeam seam = g_capabilities_seam.load();
            if (seam && seam(handle_, out)) return true;
            // The seam may have made calls of its own. The first error is put back because
            // start_read builds its status from it.
            SetLastError(error);
            return false;
        }
        HIDP_CAPS caps{};
        const bool ok = HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS;
        // Freed before the result is looked at, so that both outcomes release it.
        HidD_FreePreparsedData(data);
        if (!ok) return false;
        out.input_report_length = caps.InputReportByteLength;
        out.output_report_length = caps.OutputReportByteLength;
        return true;
    }

    IoStatus start_read(const Event& completion) override {
        HidCapabilities caps;
        if (!capabilities(caps)) return status_of_last_error();
        // The report goes into a buffer of the device's own length, so a longer report than the
        // 65 bytes of the caller's never runs past it.
        read_.buffer.assign(std::max<size_t>(caps.input_report_length, 1), 0);
        read_.start(completion);
        // A read may complete at once or be left pending. Either way started stays true, and
        // read_result fetches the byte count, so callers can treat both alike. Any other error
        // clears started, as there is no result to fetch.
        if (ReadFile(handle_, read_.buffer.data(), static_cast<DWORD>(read_.buffer.size()), nullptr,
                     &read_.overlapped)) {
            IoStatus s;
            s.ok = true;
            return s;
        }
        const IoStatus s = status_of_last_error();
        if (s.error != IoError::Pending) read_.started = false;
        return s;
    }

    Waitable read_completion() override { return read_.event.waitable(); }

    // Asks without waiting. While the read is still running it returns false and started stays
    // true, so the caller can ask again; any other outcome ends the request.
    bool read_result(std::span<uint8_t, kReportSize> report, uint32_t& bytes) override {
        DWORD n = 0;
        const bool ok = read_.started && GetOverlappedResult(handle_, &read_.overlapped, &n, FALSE);
        if (read_.started && (ok || GetLastError() != ERROR_IO_INCOMPLETE)) read_.started = false;
        // Bounded by what arrived, by the caller's report and by our buffer. If a device sends 129
        // bytes and the caller's report holds 65, then 65 are copied, and bytes says 65 rather
        // than 129.
        const size_t take = std::min<size_t>({n, kReportSize, read_.buffer.size()});
        std::memcpy(report.data(), read_.buffer.data(), take);
        bytes = static_cast<uint32_t>(take);
        return ok;
    }

    IoStatus start_write(const uint8_t* data, uint32_t length, const Event& completion) override {
        // The bytes are copied because the kernel reads them after this call has returned; the
        // caller's memory may go at once. As with reads, the previous write must have ended before
        // the buffer is filled again.
        write_.buffer.assign(data, data + length);
        // Cleared so that poll_write does not report the failure of an earlier write for this one.
        write_failure_ = IoStatus{};
        write_.start(completion);
        if (WriteFile(handle_, write_.buffer.data(), length, nullptr, &write_.overlapped)) {
            IoStatus s;
            s.ok = true;
            return s;
        }
        write_failure_ = status_of_last_error();
        // A write that never started has nothing to poll, cancel or wait for.
        if (write_failure_.error != IoError::Pending) write_.started = false;
        return write_failure_;
    }

    IoStatus poll_write(uint32_t& bytes_written) override {
        // A write that failed at once left started false and its error in write_failure_. Polling
        // returns that error again instead of asking about a request the kernel never took on.
        if (!write_.started && !write_failure_.ok && write_failure_.error != IoError::None) {
            return write_failure_;
        }
        DWORD n = 0;
        // Does not wait: a write still under way comes back as Incomplete and can be polled again.
        // bytes_written is set only on success.
        if (GetOverlappedResult(handle_, &write_.overlapped, &n, FALSE)) {
            write_.started = false;
            bytes_written = n;
            IoStatus s;
            s.ok = true;
            return s;
        }
        return status_of_last_error();
    }

    // CancelIo reaches only requests started by the calling thread, so call it on the thread that
    // began them. It does not wait for them to end; finish_cancelled_write does that for a write.
    bool cancel_io() override { return CancelIo(handle_); }

    // Taken and released on one thread, as a mutex must be.
    LockWaitStatus lock_exclusive_within(const LockWaitLimit& limit) override {
        uint16_t vendor_id = 0, product_id = 0;
        std::u16string serial;
        // A handle that is no HID device (the tests' pipe) has no identity to meet at.
        if (!attributes(vendor_id, product_id)) return LockWaitStatus::Held;
        // Without a serial number the name rests on vendor and product alone, so two such gauges
        // of one model share a lock.
        if (!serial_number(serial)) serial.clear();
        // The mutex stays open after a wait that did not succeed, and the next attempt uses it
        // again.
        if (!gauge_mutex_) gauge_mutex_ = open_gauge_mutex(vendor_id, product_id, serial);
        if (!gauge_mutex_) return LockWaitStatus::Failed;
        const LockWaitStatus status = win32::wait_for_mutex(gauge_mutex_, limit);
        // Recorded so that unlock_exclusive releases the mutex only if the wait won it; releasing
        // one that the thread does not own fails.
        locked_ = status == LockWaitStatus::Held;
        return status;
    }

    void unlock_exclusive() override {
        // Released before it is closed, since closing a handle does not give up ownership and
        // others would go on waiting. With nothing locked or opened this does nothing, so the
        // destructor can call it in any state.
        if (locked_) ReleaseMutex(gauge_mutex_);
        locked_ = false;
        if (gauge_mutex_) CloseHandle(gauge_mutex_);
        gauge_mutex_ = nullptr;
    }

    void discard_input() override { HidD_FlushQueue(handle_); }

    void finish_cancelled_write() override {
        if (!write_.started) return;
        DWORD n = 0;
        // Blocks until the kernel has finished with the write, so cancel first or this may wait as
        // long as the device takes. Afterwards the write buffer can be filled again.
        GetOverlappedResult(handle_, &write_.overlapped, &n, TRUE);
        write_.started = false;
    }

private:
    // One overlapped request with all the memory the kernel uses for it. While started is true
    // that memory must neither move nor be freed, which is why the device cannot be copied. Reads
    // and writes have one each, so both can be under way together.
    struct Io {
        OVERLAPPED overlapped{};
        std::vector<uint8_t> buffer;
        Event event;
        bool started = false;
        void start(const Event& completion) {
            // A caller without an event of its own still needs one for the completion.
            event = completion ? completion : Event::create(ResetMode::Manual);
            overlapped = OVERLAPPED{};
            overlapped.hEvent = win32::event_handle(event);
            // The caller may pass an event still set from its last request; left set, it would
            // look like the completion of this one.
            ResetEvent(overlapped.hEvent);
            started = true;
        }
    };

    HANDLE handle_;
    bool owns_;
    std::string path_;  // the device path it was opened by; empty for a caller's handle
    Io read_;
    Io write_;
    // The outcome of the last start_write that did not complete at once, kept for poll_write.
    IoStatus write_failure_;
    // Opened by the first attempt to lock and closed by unlock_exclusive; null in between.
    HANDLE gauge_mutex_ = nullptr;
    bool locked_ = false;
};

// The list of present HID interfaces, released on every path.
class InterfaceList {
public:
    InterfaceList() {
        HidD_GetHidGuid(&guid_);
        info_ = SetupDiGetClassDevsA(&guid_, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    }
    ~InterfaceList() {
        if (info_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(info_);
    }
    InterfaceList(const InterfaceList&) = delete;
    InterfaceList& operator=(const InterfaceList&) = delete;

    // Returns false past the end of the list, and also when the list could not be made, so callers
    // can count up from 0 until it fails. SetupDi requires cbSize to be filled in before the call.
    bool get(DWORD index, SP_DEVICE_INTERFACE_DATA& data) {
        if (info_ == INVALID_HANDLE_VALUE) return false;
        data = SP_DEVICE_INTERFACE_DATA{};
        data.cbSize = sizeof data;
        return SetupDiEnumDeviceInterfaces(info_, nullptr, &guid_, index, &data);
    }
    HDEVINFO info() const { return info_; }

private:
    GUID guid_{};
    HDEVINFO info_ = INVALID_HANDLE_VALUE;
};

// Finds and opens HID interfaces by index. Each public method that needs the list builds a new
// one, so an index is only a position in the list of that moment: a device plugged in or removed
// between two calls can shift it.
class SetupDiBackend final : public HidBackend {
public:
    int count_interfaces() override {
        HMODULE hid = LoadLibraryA("Hid.dll");
        if (!hid) return 0;
        int count = 0;
        {
            // The inner scope destroys the list before FreeLibrary lets go of the library.
            InterfaceList list;
            SP_DEVICE_INTERFACE_DATA data;
            // Any failure ends the count, ERROR_NO_MORE_ITEMS or not: what was counted stands.
            while (list.get(static_cast<DWORD>(count), data)) ++count;
        }
        FreeLibrary(hid);
        return count;
    }

    std::unique_ptr<HidDevice> open_interface(int index) override {
        OpenFailure failure;
        std::string reason;
        return try_open_interface(index, failure, reason);
    }

    std::unique_ptr<HidDevice> try_open_interface(int index, OpenFailure& failure,
                                                  std::string& reason) override {
        // Set in advance for the early returns below: a negative index, or one with no device
        // path, is reported in these words.
        failure = OpenFailure::Other;
        reason = "no such device";
        if (index < 0) return nullptr;
        InterfaceList list;
        const std::optional<std::string> path = device_path(list, static_cast<DWORD>(index));
        if (!path) return nullptr;
        // Win32HidDevice starts its reads and writes with an OVERLAPPED and asks for the results
        // later, so the handle must be opened with FILE_FLAG_OVERLAPPED.
        HANDLE h = CreateFileA(path->c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // Saved at once, because words_of makes system calls that can replace it.
            const DWORD error = GetLastError();
            failure = failure_of(error);
            reason = words_of(error);
            return nullptr;
        }
        failure = OpenFailure::None;
        reason.clear();
        return std::make_unique<Win32HidDevice>(h, true, *path);
    }

    // The identity comes from a query-only handle, which Windows gives even for an interface
    // that another program holds or that this user may not read; only gauges of the vendor asked
    // for are then tried for reading and writing.
    bool describe_interfaces(std::optional<uint16_t> vendor_probed,
                             std::vector<InterfaceDescription>& out, std::string& error) override {
        (void)error;
        out.clear();
        HMODULE hid = LoadLibraryA("Hid.dll");
        if (!hid) return true;
        {
            InterfaceList list;
            SP_DEVICE_INTERFACE_DATA data;
            // An interface that cannot be read does not end the walk: it is still listed, with
            // whatever was found out about it, so positions in out match the indexes.
            for (DWORD i = 0; list.get(i, data); ++i) {
                InterfaceDescription d;
                d.index = static_cast<int>(i);
                if (const auto path = device_path(list, i)) d.location = *path;
                HANDLE query = d.location.empty()
                                   ? INVALID_HANDLE_VALUE
                                   : CreateFileA(d.location.c_str(), 0,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr);
                if (query != INVALID_HANDLE_VALUE) {
                    // The device owns the query handle and closes it at the end of this block,
                    // before the trial below opens the interface again.
                    Win32HidDevice device(query, true, d.location);
                    d.identified = device.attributes(d.vendor_id, d.product_id);
                    std::u16string serial;
                    if (device.serial_number(serial)) d.serial = serial;
                }
                // With no vendor given, every identified interface is tried. If 0x1234 is asked
                // for, a device of vendor 0x5678 is still listed but is not opened for reading or
                // writing.
                if (d.identified && (!vendor_probed || d.vendor_id == *vendor_probed)) {
                    HANDLE h = CreateFileA(d.location.c_str(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
                    if (h == INVALID_HANDLE_VALUE) {
                        const DWORD e = GetLastError();
                        d.failure = failure_of(e);
                        d.reason = words_of(e);
                    } else {
                        // The handle was only a trial. An entry without a failure says that the
                        // interface could be opened at this moment, not that it still can be
                        // later.
                        CloseHandle(h);
                    }
                }
                out.push_back(std::move(d));
            }
        }
        FreeLibrary(hid);
        return true;
    }

private:
    static std::optional<std::string> device_path(InterfaceList& list, DWORD index) {
        SP_DEVICE_INTERFACE_DATA data;
        if (!list.get(index, data)) return std::nullopt;
        DWORD required = 0;
        // The first call passes no buffer and is expected to fail; it only gives the size needed.
        // If it gives none, required stays 0 and the test below ends the lookup.
        SetupDiGetDeviceInterfaceDetailA(list.info(), &data, nullptr, 0, &required, nullptr);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return std::nullopt;
        std::vector<uint8_t> buffer(required, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        // This is the size of the fixed structure, not of the whole buffer; SetupDi rejects any
        // other value.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(list.info(), &data, detail, required, nullptr, nullptr)) {
            return std::nullopt;
        }
        return std::string(detail->DevicePath);
    }

    static OpenFailure failure_of(DWORD error) {
        switch (error) {
            case ERROR_ACCESS_DENIED: return OpenFailure::PermissionDenied;
            case ERROR_SHARING_VIOLATION: return OpenFailure::InUse;
            default: return OpenFailure::Other;
        }
    }

    // The system's message, as a phrase: "access is denied".
    static std::string words_of(DWORD error) {
        char* text = nullptr;
        // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence
        // the cast and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1 as they are,
        // since there are no arguments to fill them.
        const DWORD n = FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
        std::string words = n && text ? std::string(text, n) : std::string();
        if (text) LocalFree(text);
        // Turns "Access is denied." with its line break into "Access is denied"; the step further
        // down makes the first letter small.
        while (!words.empty() && (words.back() == '\n' || words.back() == '\r' ||
                                  words.back() == '.' || words.back() == ' ')) {
            words.pop_back();
        }
        // For a code without a message, such as 99999, this gives "system error 99999".
        if (words.empty()) return "system error " + std::to_string(error);
        // Only a capital followed by a small letter is lowered, so a message that begins with an
        // abbreviation such as "DLL" keeps it.
        if (words.size() > 1 && words[0] >= 'A' && words[0] <= 'Z' && words[1] >= 'a' &&
            words[1] <= 'z') {
            words[0] = static_cast<char>(words[0] - 'A' + 'a');
        }
        return words;
    }
};

}  // namespace

namespace win32 {
void set_capabilities_seam(CapabilitiesSeam seam) { g_capabilities_seam.store(seam); }
}  // namespace win32

HidBackend& system_hid_backend() {
    // Built on the first call, which C++ makes safe across threads, and then shared by all
    // callers.
    static SetupDiBackend backend;
    return backend;
}

DeviceHandle invalid_device_handle() { return INVALID_HANDLE_VALUE; }

// Takes the device and hands its open handle to the caller, who must end it with
// close_device_handle. The device object is destroyed on return, which ends any request it still
// had. A null device, or one of another class, gives the invalid handle.
DeviceHandle adopt_device(std::unique_ptr<HidDevice> device) {
    auto* win = dynamic_cast<Win32HidDevice*>(device.get());
    return win ? win->release() : INVALID_HANDLE_VALUE;
}

std::shared_ptr<HidDevice> device_from_handle(DeviceHandle handle) {
    // Win32 calls use both null and INVALID_HANDLE_VALUE to mean no handle, so both are refused.
    if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_shared<Win32HidDevice>(handle, false);
}

// Destroy devices made by device_from_handle before closing their handle: their destructor still
// uses it to cancel and wait for unfinished requests.
bool close_device_handle(DeviceHandle handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return false;
    return CloseHandle(handle);
}

}  // namespace ombrix::platform
