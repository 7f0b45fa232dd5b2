/*
 * Signals a window by message number alone: sending waits until its procedure has handled the
 * message, posting only queues it.
 */
#include <windows.h>

#include "platform/notify.h"

namespace ombrix::platform {

bool send_notification(NotifyTarget target, uint32_t message) {
    if (!target) return false;
    SendMessageA(static_cast<HWND>(target), message, 0, 0);
    return true;
}

bool post_notification(NotifyTarget target, uint32_t message) {
    return target && PostMessageA(static_cast<HWND>(target), message, 0, 0);
}

}  // namespace ombrix::platform
