#include <windows.h>

#include <atomic>

#include "platform/notice.h"

namespace platform {

namespace {
std::atomic<NoticeHook> g_hook{nullptr};
}

void set_notice_hook(NoticeHook hook) { g_hook.store(hook); }

void show_modal_notice(const std::string& text) {
    if (NoticeHook hook = g_hook.load()) {
        hook(text);
        return;
    }
    MessageBoxA(nullptr, text.c_str(), "OmbrixDll", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace platform
