// The browser this platform has that prints a page to PDF without a window (a headless
// Chromium), found where the platform keeps it.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// The first browser found: Linux and other POSIX systems: chromium, chromium-browser,
// google-chrome, google-chrome-stable in PATH; Windows: Microsoft Edge (msedge.exe) under the
// Program Files folders or the user's local application data, then in PATH. Empty when none is.
std::filesystem::path find_headless_browser();

// What to install when none is found, in words for people.
std::string_view headless_browser_hint();

// Whether the browser must run without its sandbox: Chromium will not start its sandbox as root
// (POSIX, effective user 0). Never on Windows.
bool browser_needs_no_sandbox();

}  // namespace platform
