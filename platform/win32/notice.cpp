/*
 * Shows the text in a message box and blocks until it is dismissed.
 */
#include <windows.h>

#include "platform/notice.h"

namespace ombrix::platform {

void show_platform_notice(const std::string& text) {
    MessageBoxA(nullptr, text.c_str(), "OmbrixDll", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace ombrix::platform
