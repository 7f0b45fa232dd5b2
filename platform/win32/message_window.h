// A message-only window on the calling thread, as the notice receiver and the device monitor each
// serve one: the class registered (a second registration fails harmlessly), the window made.
#pragma once

#include <windows.h>

namespace ombrix::platform::win32 {

// The window, or null when it cannot be made.
HWND CreateMessageWindow(const wchar_t* class_name, WNDPROC procedure);

// Handles the messages that end such a window's thread (WM_CLOSE destroys the window, WM_DESTROY
// ends the message loop); true when `message` was one of them.
bool EndsMessageWindow(HWND hwnd, UINT message);

}  // namespace ombrix::platform::win32
