// The notice hook, alike on every platform; without one, the backend shows the notice its own way.
#include "platform/notice.h"

#include <atomic>

namespace ombrix::platform {

namespace {
std::atomic<NoticeHook> g_hook{nullptr};
}

void set_notice_hook(NoticeHook hook) { g_hook.store(hook); }

void show_modal_notice(const std::string& text) {
    if (NoticeHook hook = g_hook.load()) {
        hook(text);
        return;
    }
    show_platform_notice(text);
}

}  // namespace ombrix::platform
