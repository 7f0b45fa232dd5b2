#include "platform/browser.h"

#include <unistd.h>

#include <array>

#include "platform/process.h"

namespace platform {

namespace {

// The names Debian, Ubuntu (before its snap) and Google's packages install Chromium under.
constexpr std::array<const char*, 4> kBrowserNames{"chromium", "chromium-browser", "google-chrome",
                                                   "google-chrome-stable"};

}  // namespace

std::filesystem::path find_headless_browser() {
    for (const char* name : kBrowserNames) {
        if (std::filesystem::path found = find_program_in_path(name); !found.empty()) return found;
    }
    return {};
}

std::string_view headless_browser_hint() {
    return "install Chromium (Debian and Ubuntu: apt install chromium), or name a Chromium-based "
           "browser in OMBRIX_BROWSER";
}

bool browser_needs_no_sandbox() { return geteuid() == 0; }

}  // namespace platform
