#include "platform/text.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/utf8.h"

namespace ombrix::platform {

namespace {

std::wstring wide_from(UINT codepage, std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codepage, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(codepage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    }
    return out;
}

std::string narrow_from(UINT codepage, std::wstring_view text) {
    if (text.empty()) return {};
    // Without this the code page's "best fit" stands in a look-alike for what it cannot hold
    // (Ω becomes O, a fullwidth solidus a backslash): a path would name another file. Every such
    // character becomes the default '?' instead. UTF-8 holds everything and takes no flags.
    const DWORD flags = codepage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int n = WideCharToMultiByte(codepage, flags, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(codepage, flags, text.data(), static_cast<int>(text.size()),
                            out.data(), n, nullptr, nullptr);
    }
    return out;
}

}  // namespace

std::vector<std::string> utf8_arguments(int, char**) {
    std::vector<std::string> out;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return out;
    for (int i = 0; i < count; ++i) out.push_back(narrow_from(CP_UTF8, wide[i]));
    LocalFree(wide);
    return out;
}

std::string utf8_from_narrow(std::string_view narrow) {
    return narrow_from(CP_UTF8, wide_from(CP_ACP, narrow));
}

std::string narrow_from_utf8(std::string_view utf8) {
    return narrow_from(CP_ACP, wide_from(CP_UTF8, utf8));
}

std::string latin1_from_narrow(std::string_view narrow) {
    return latin1_from_utf8(utf8_from_narrow(narrow));
}

}  // namespace ombrix::platform
