#include <windows.h>

#include <thread>

#include "platform/notify_receiver.h"

namespace ombrix::platform {

namespace {

constexpr const wchar_t* kClassName = L"OmbrixNotifyReceiver";
// The last number of the application's range is the receiver's own (lParam: the event to set);
// hosts number their messages below it.
constexpr UINT kFlushMessage = WM_APP + 0x3FFF;

class WindowReceiver final : public NotifyReceiver {
public:
    explicit WindowReceiver(Handler handler) : handler_(std::move(handler)) {}

    bool start() {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!ready) return false;
        thread_ = std::thread([this, ready] { Serve(ready); });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
        return hwnd_ != nullptr;
    }

    ~WindowReceiver() override {
        if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        if (thread_.joinable()) thread_.join();
    }

    NotifyTarget target() const override { return hwnd_; }

    void Flush() override {
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!done) return;
        if (PostMessageW(hwnd_, kFlushMessage, 0, reinterpret_cast<LPARAM>(done))) {
            WaitForSingleObject(done, INFINITE);
        }
        CloseHandle(done);
    }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<WindowReceiver*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && message == kFlushMessage) {
            SetEvent(reinterpret_cast<HANDLE>(lparam));
            return 0;
        }
        // Hosts number their messages from WM_APP on; the window's own stay with the system.
        if (self && message >= WM_APP && message < kFlushMessage) {
            self->handler_(message);
            return 0;
        }
        if (message == WM_CLOSE) {
            DestroyWindow(hwnd);
            return 0;
        }
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    void Serve(HANDLE ready) {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &Procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kClassName;
        RegisterClassW(&window_class);  // fails harmlessly when registered before
        hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
        if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetEvent(ready);
        if (!hwnd_) return;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    }

    Handler handler_;
    HWND hwnd_ = nullptr;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<NotifyReceiver> NotifyReceiver::create(Handler handler) {
    auto receiver = std::make_unique<WindowReceiver>(std::move(handler));
    if (!receiver->start()) return nullptr;
    return receiver;
}

}  // namespace ombrix::platform
