#include "platform/files.h"

#include <windows.h>

#include <string>

#include "platform/text.h"

namespace platform {

namespace {

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": error " + std::to_string(GetLastError());
    return false;
}

}  // namespace

bool replace_file_contents(const std::filesystem::path& target, std::string_view bytes,
                           std::string* error) {
    const std::wstring path = target.wstring();
    const std::string shown = utf8_from_path(target);
    if (path.empty()) {
        if (error) *error = "empty path";
        return false;
    }
    // A fresh name beside the target, created with CREATE_NEW so that nothing that is already
    // there (a file, a link) is ever opened.
    std::wstring tmp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        tmp = path + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(GetTickCount() + attempt);
        file = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return fail(error, "cannot create a file beside " + shown);
        }
    }
    if (file == INVALID_HANDLE_VALUE) return fail(error, "cannot create a file beside " + shown);

    bool ok = true;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (ok && left > 0) {
        const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        ok = WriteFile(file, data, chunk, &written, nullptr) && written == chunk;
        data += written;
        left -= written;
    }
    ok = ok && FlushFileBuffers(file);
    const DWORD write_error = GetLastError();
    ok = CloseHandle(file) && ok;
    if (ok) {
        ok = MoveFileExW(tmp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!ok) {
        const DWORD err = GetLastError() ? GetLastError() : write_error;
        DeleteFileW(tmp.c_str());
        SetLastError(err);
        return fail(error, "cannot write " + shown);
    }
    return true;
}

}  // namespace platform
