/*
 * Makes a message-only window served by the caller's procedure, and handles the two messages that
 * end its thread.
 */
#include "platform/win32/message_window.h"

namespace ombrix::platform::win32 {

HWND CreateMessageWindow(const wchar_t* class_name, WNDPROC procedure) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name;
    RegisterClassW(&window_class);  // fails harmlessly when registered before
    return CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           window_class.hInstance, nullptr);
}

bool EndsMessageWindow(HWND hwnd, UINT message) {
    // DestroyWindow sends WM_DESTROY through the window's procedure before it returns, so one
    // WM_CLOSE leads to both branches.
    if (message == WM_CLOSE) {
        DestroyWindow(hwnd);
        return true;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return true;
    }
    return false;
}

}  // namespace ombrix::platform::win32
