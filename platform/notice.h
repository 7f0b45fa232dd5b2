// A modal notice to the user: a message box with one OK button on Windows, the text on standard
// error elsewhere. The call returns when the user has dismissed it.
#pragma once

#include <string>

namespace ombrix::platform {

void show_modal_notice(const std::string& text);

// Replaces the display of notices, for tests and hosts without a user; null restores it.
using NoticeHook = void (*)(const std::string& text);
void set_notice_hook(NoticeHook hook);

// The platform's own display, which show_modal_notice uses while no hook is set (the hook is
// platform/common/'s, the display each backend's).
void show_platform_notice(const std::string& text);

}  // namespace ombrix::platform
