#include <windows.h>

#include "platform/system.h"

namespace platform {

bool platform_version(PlatformVersion& out) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    // The version as the application sees it (manifest-dependent), which is what was asked.
    if (!GetVersionExA(&info)) return false;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    out.family = PlatformVersion::Family::Windows;
    out.major = info.dwMajorVersion;
    out.minor = info.dwMinorVersion;
    return true;
}

std::filesystem::path temporary_folder() {
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH + 1) return std::filesystem::path(L".\\");
    return std::filesystem::path(buffer);
}

std::filesystem::path user_temporary_folder() { return temporary_folder(); }

}  // namespace platform
