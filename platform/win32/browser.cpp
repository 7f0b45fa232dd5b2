#include "platform/browser.h"

#include <windows.h>

#include <string>

#include "platform/process.h"

namespace platform {

namespace {

// The folder an environment variable names; empty when it is not set.
std::filesystem::path FolderOf(const wchar_t* variable) {
    const DWORD size = GetEnvironmentVariableW(variable, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(variable, value.data(), size));
    return std::filesystem::path(value);
}

}  // namespace

std::filesystem::path find_headless_browser() {
    // Edge comes with every Windows 10 and 11, system-wide; a per-user install is rarer.
    for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
        const std::filesystem::path folder = FolderOf(variable);
        if (folder.empty()) continue;
        const std::filesystem::path edge =
            folder / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe";
        std::error_code ignored;
        if (std::filesystem::is_regular_file(edge, ignored)) return edge;
    }
    return find_program_in_path("msedge");
}

std::string_view headless_browser_hint() {
    return "Microsoft Edge, part of Windows 10 and 11, was not found: install or repair it, or "
           "name a Chromium-based browser in OMBRIX_BROWSER";
}

bool browser_needs_no_sandbox() { return false; }

}  // namespace platform
