/*
 * Turns Windows' broadcasts about HID device interfaces into queued attach and detach events of
 * one vendor. A thread started by the monitor creates a message-only window, registers it for the
 * broadcasts and pumps its messages; the window procedure decodes each one and queues what passes
 * the vendor filter. The watcher waits on ready() and empties the queue with take_events(), both
 * sides sharing the queue and its event under one mutex. Destruction posts WM_CLOSE to the window
 * and joins the thread.
 */
#include <windows.h>
// After windows.h: the device broadcast structures and the HID class's GUID.
#include <dbt.h>
// MinGW-w64's HID headers declare C functions without C++ guards.
extern "C" {
#include <hidsdi.h>
}

#include <cctype>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/device_monitor.h"
#include "platform/utf8.h"
#include "platform/win32/device_notifications.h"
#include "platform/win32/message_window.h"

namespace ombrix::platform {

namespace win32 {

namespace {

constexpr const wchar_t* kClassName = L"OmbrixDeviceMonitor";

// Four hexadecimal digits after `tag` ("VID_"), found in either case.
bool hex_after(std::string_view path, std::string_view tag, uint16_t& out) {
    // The + 4 keeps the digits inside the path, so the reads below need no check of their own.
    // `tag` must be upper case, because only the path's characters are folded.
    for (size_t at = 0; at + tag.size() + 4 <= path.size(); ++at) {
        bool match = true;
        for (size_t k = 0; k < tag.size() && match; ++k) {
            match = std::toupper(static_cast<unsigned char>(path[at + k])) == tag[k];
        }
        if (!match) continue;
        unsigned value = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = path[at + tag.size() + k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            // The first occurrence of the tag decides: a bad digit after it ends the search
            // instead of trying a later one.
            if (digit < 0) return false;
            // "2A17" builds up as 2, 42, 673, 10775, which is 0x2A17.
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out = static_cast<uint16_t>(value);
        return true;
    }
    return false;
}

// The notifications of one monitor: a message-only window served by a thread of its own, as a
// program's window is served by its GUI thread. The window procedure only queues; the watcher
// takes the queue on its own thread.
class NotificationMonitor final : public DeviceMonitor {
public:
    explicit NotificationMonitor(uint16_t vendor_id) : vendor_id_(vendor_id) {}

    bool start(std::string& error) {
        HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!started || !pending_) {
            if (started) CloseHandle(started);
            error = "cannot watch for gauges: the system refused an event";
            return false;
        }
        thread_ = std::thread([this, started] { Serve(started); });
        // Serve sets the event on success and on failure alike. The wait also makes hwnd_ and
        // start_error_ readable here without a lock, and Serve does not touch the handle after
        // setting it, so it can be closed next.
        WaitForSingleObject(started, INFINITE);
        CloseHandle(started);
        if (!hwnd_) error = "cannot watch for gauges: " + start_error_;
        return hwnd_ != nullptr;
    }

    ~NotificationMonitor() override {
        // Posted, because only the thread that created a window may destroy it. After a failed
        // start hwnd_ is null and the thread has left Serve by itself, but it must still be
        // joined. The join comes before the queue, lock and event that the thread uses are
        // destroyed.
        if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        if (thread_.joinable()) thread_.join();
    }

    Waitable ready() override { return pending_.waitable(); }

    // Appends to `out` in order of arrival and keeps what it already holds. Clearing and resetting
    // under the same lock matters: an event queued between the two would otherwise lose its signal
    // and wait unseen.
    bool take_events(std::vector<DeviceEvent>& out, std::string&) override {
        const std::lock_guard<std::mutex> hold(lock_);
        for (DeviceEvent& e : queue_) out.push_back(std::move(e));
        queue_.clear();
        pending_.reset();
        return true;
    }

    HWND window() const { return hwnd_; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        // Null for messages that arrive while the window is still being created, before Serve
        // stores the pointer; those take the default path below.
        auto* self =
            reinterpret_cast<NotificationMonitor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && message == WM_DEVICECHANGE) {
            if (std::optional<DeviceEvent> event = device_event_of(wparam, lparam, self->vendor_id_)) {
                const std::lock_guard<std::mutex> hold(self->lock_);
                self->queue_.push_back(std::move(*event));
                self->pending_.set();
            }
            return TRUE;
        }
        if (win32::EndsMessageWindow(hwnd, message)) return 0;
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    void Serve(HANDLE started) {
        // Windows delivers a window's messages to the thread that created it, so creation and the
        // message loop must stay on this thread.
        HWND hwnd = win32::CreateMessageWindow(kClassName, &Procedure);
        HDEVNOTIFY registration = nullptr;
        if (!hwnd) {
            start_error_ = "no window for device notifications (" + std::to_string(GetLastError()) + ")";
        } else {
            // Stored before registering, so that no notification finds the window without its
            // monitor.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            HidD_GetHidGuid(&filter.dbcc_classguid);
            registration = RegisterDeviceNotificationW(hwnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
            if (!registration) {
                // The error code is read before DestroyWindow, which may replace it.
                start_error_ = "the system refused device notifications (" +
                               std::to_string(GetLastError()) + ")";
                DestroyWindow(hwnd);
                hwnd = nullptr;
            }
        }
        // Must precede SetEvent, since start() reads the result as soon as it wakes.
        hwnd_ = hwnd;
        SetEvent(started);
        if (!hwnd) return;
        // GetMessageW gives 0 for WM_QUIT and -1 for an error; the test for more than 0 ends the
        // loop on both.
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        UnregisterDeviceNotification(registration);
    }

    const uint16_t vendor_id_;
    HWND hwnd_ = nullptr;        // set before start() returns, then read only
    std::string start_error_;    // likewise
    std::thread thread_;
    std::mutex lock_;
    std::deque<DeviceEvent> queue_;  // guarded by lock_
    // Set while queue_ holds events; set and reset under lock_.
    Event pending_ = Event::create(ResetMode::Manual);
};

}  // namespace

bool hid_identity_from_device_path(std::string_view path, uint16_t& vendor_id,
                                   uint16_t& product_id) {
    // Parsed into locals, so that the caller's values stay untouched unless both numbers are
    // found.
    uint16_t vendor = 0, product = 0;
    if (!hex_after(path, "VID_", vendor) || !hex_after(path, "PID_", product)) return false;
    vendor_id = vendor;
    product_id = product;
    return true;
}

std::optional<DeviceEvent> device_event_of(WPARAM change, LPARAM data, uint16_t vendor_id) {
    if (change != DBT_DEVICEARRIVAL && change != DBT_DEVICEREMOVECOMPLETE) return std::nullopt;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    // Only the common header may be read until its type and size show that the larger structure is
    // there.
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)) {
        return std::nullopt;
    }
    const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    // The name ends at its NUL, within the size the broadcast gives.
    const size_t room = (header->dbch_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) /
                        sizeof(wchar_t);
    // The name starts at byte 28, so a dbch_size of 68 leaves room for (68 - 28) / 2 = 20
    // characters.
    size_t length = 0;
    while (length < room && broadcast->dbcc_name[length] != L'\0') ++length;
    DeviceEvent event;
    event.change =
        change == DBT_DEVICEARRIVAL ? DeviceChange::Attached : DeviceChange::Detached;
    // wchar_t is 16 bits wide on Windows, so the units carry over unchanged.
    event.location = utf8_from_utf16(std::u16string(
        reinterpret_cast<const char16_t*>(broadcast->dbcc_name), length));
    event.identified =
        hid_identity_from_device_path(event.location, event.vendor_id, event.product_id);
    // Every event that is returned therefore has an identity.
    if (!event.identified || event.vendor_id != vendor_id) return std::nullopt;
    return event;
}

HWND notification_window(DeviceMonitor& monitor) {
    auto* ours = dynamic_cast<NotificationMonitor*>(&monitor);
    return ours ? ours->window() : nullptr;
}

}  // namespace win32

std::unique_ptr<DeviceMonitor> open_device_monitor(uint16_t vendor_id, std::string& error) {
    auto monitor = std::make_unique<win32::NotificationMonitor>(vendor_id);
    // When the start failed after launching the thread, the monitor's destructor joins it on this
    // return.
    if (!monitor->start(error)) return nullptr;
    return monitor;
}

// In the "C" locale only ASCII letters fold, so all other bytes of the UTF-8 text must match
// exactly.
bool same_device_location(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace ombrix::platform
