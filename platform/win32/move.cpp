#include <windows.h>

#include "platform/move.h"

namespace ombrix::platform {

bool move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::error_code& error) {
    error.clear();
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken, file or folder.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        error = std::make_error_code(std::errc::file_exists);
    } else {
        error = std::error_code(static_cast<int>(code), std::system_category());
    }
    return false;
}

}  // namespace ombrix::platform
