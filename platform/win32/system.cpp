/*
 * Answers questions about the Windows system and the user's settings: the version, the temporary
 * folder and the locale's paper size. It also makes new folders with random names inside that
 * temporary folder.
 */
#include <windows.h>

#include <random>

#include "platform/system.h"
#include "platform/text.h"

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
    // GetTempPathW gives 0 on failure and the size it needs when the buffer is too small; in both
    // cases the current folder stands in.
    if (n == 0 || n > MAX_PATH + 1) return std::filesystem::path(L".\\");
    return std::filesystem::path(buffer);
}

std::filesystem::path user_temporary_folder() { return temporary_folder(); }

std::filesystem::path make_private_folder(std::string_view prefix, std::string* error) {
    // The user's own temporary folder: nobody else may write into it.
    const std::filesystem::path base = temporary_folder();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[16];
        swprintf(suffix, 16, L"%08x", static_cast<unsigned>(random()));
        std::filesystem::path folder = base;
        // += adds no separator; GetTempPathW's result already ends in a backslash. With the prefix
        // "job-" and the random number 0x1a2b the folder is named job-00001a2b.
        folder += std::wstring(prefix.begin(), prefix.end()) + suffix;
        // Creating fails when the name is taken, so success means that the folder is new. Only a
        // taken name is worth another number; a different error ends the loop at once.
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    if (error) *error = "cannot make a folder in " + utf8_from_path(base) + ": error " + std::to_string(GetLastError());
    return {};
}

LocalePaper locale_paper() {
    DWORD size = 0;
    // LOCALE_RETURN_NUMBER writes a DWORD in place of text, but the size is still counted in
    // WCHARs: 4 / 2 = 2.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&size), sizeof size / sizeof(WCHAR)) == 0) {
        return LocalePaper::Unknown;
    }
    // DMPAPER_LETTER and DMPAPER_A4.
    if (size == 1) return LocalePaper::Letter;
    if (size == 9) return LocalePaper::A4;
    return LocalePaper::Unknown;
}

}  // namespace platform
