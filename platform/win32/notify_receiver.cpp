/*
 * Runs a message-only window on a thread of its own and hands the application messages it gets to
 * a handler. create() starts that thread and waits until the window exists or has failed. From
 * then on the loop in Serve() dispatches to Procedure, which finds its receiver through the
 * window's user data, so the handler runs on this thread and not on the sender's.
 */
#include <windows.h>

#include <thread>

#include "platform/notify_receiver.h"
#include "platform/win32/message_window.h"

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
        // The new thread writes hwnd_ before it sets the event, so hwnd_ may be read only after
        // this wait.
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
        return hwnd_ != nullptr;
    }

    ~WindowReceiver() override {
        // A window can be destroyed only by the thread that made it, so the close is posted there;
        // it ends the loop, and the join can return.
        if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        if (thread_.joinable()) thread_.join();
    }

    NotifyTarget target() const override { return hwnd_; }

    void Flush() override {
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!done) return;
        // Posted messages are taken in order, so once the event is set, those posted earlier have
        // been through the handler. The handler itself must not call this: its thread is the one
        // that sets the event.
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
        if (win32::EndsMessageWindow(hwnd, message)) return 0;
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    void Serve(HANDLE ready) {
        hwnd_ = win32::CreateMessageWindow(kClassName, &Procedure);
        // Messages sent while the window is being made reach Procedure before this; it finds a
        // null pointer and leaves them to the default handling.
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
