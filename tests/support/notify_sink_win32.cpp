/*
 * Receives the library's messages in a message-only window served by a thread of its own. The
 * constructor starts the thread and waits until the window exists or has failed; from then on,
 * messages in the application range reach the handler on that thread. Flush and the destructor
 * work by posting to the same queue, so they take their turn behind messages already posted.
 */
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "notify_sink.h"

namespace ombrix::testing {

namespace {

// Above every number the tests give the library; lParam is the event to set.
constexpr UINT kFlushMessage = WM_APP + 0x3FFF;
constexpr const wchar_t* kClassName = L"OmbrixTestNotifySink";

}  // namespace

struct NotifySink::Window {
    Handler handler;
    HWND hwnd = nullptr;
    std::thread thread;

    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        // Null until Serve has stored the pointer, so the messages sent during creation fall
        // through to DefWindowProcW.
        auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && message == kFlushMessage) {
            SetEvent(reinterpret_cast<HANDLE>(lparam));
            return 0;
        }
        if (self && message >= WM_APP && message < kFlushMessage) {
            self->handler(message);
            return 0;
        }
        if (message == WM_CLOSE) {
            DestroyWindow(hwnd);
            return 0;
        }
        if (message == WM_DESTROY) {
            // Makes GetMessageW return 0, which ends the loop in Serve and lets the destructor's
            // join return.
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
        RegisterClassW(&window_class);  // fails harmlessly when a sink before us registered it
        // A window's messages go to the queue of the thread that created it, so creation has to
        // happen here and not in the constructor.
        hwnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               window_class.hInstance, nullptr);
        if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Signalled even when creation failed, or the constructor would wait forever.
        SetEvent(ready);
        if (!hwnd) return;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    }
};

NotifySink::NotifySink(Handler handler) : window_(std::make_unique<Window>()) {
    window_->handler = std::move(handler);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    window_->thread = std::thread([w = window_.get(), ready] { w->Serve(ready); });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    if (!window_->hwnd) {
        // Serve has returned without a window, but the thread must still be joined: destroying a
        // joinable std::thread terminates the program.
        window_->thread.join();
        throw std::runtime_error("no message window");
    }
}

NotifySink::~NotifySink() {
    PostMessageW(window_->hwnd, WM_CLOSE, 0, 0);
    window_->thread.join();
}

platform::NotifyTarget NotifySink::target() const { return window_->hwnd; }

void NotifySink::Flush() {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The wait depends on the post having succeeded, since otherwise nobody would set the event.
    if (PostMessageW(window_->hwnd, kFlushMessage, 0, reinterpret_cast<LPARAM>(done))) {
        WaitForSingleObject(done, INFINITE);
    }
    CloseHandle(done);
}

}  // namespace ombrix::testing
