#include "platform/notice.h"

#include <atomic>
#include <cstdio>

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
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace platform
