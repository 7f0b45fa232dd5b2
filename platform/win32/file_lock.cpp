#include <windows.h>

#include <cerrno>

#include "platform/file_lock.h"

namespace platform {

namespace {

class LockFileExLock final : public FileLock {
public:
    explicit LockFileExLock(HANDLE file) : file_(file) {}
    ~LockFileExLock() override {
        OVERLAPPED whole{};
        UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(file_);
    }
    LockFileExLock(const LockFileExLock&) = delete;
    LockFileExLock& operator=(const LockFileExLock&) = delete;

private:
    HANDLE file_;
};

std::error_code failure(int value) { return std::error_code(value, std::generic_category()); }

}  // namespace

std::unique_ptr<FileLock> FileLock::acquire(const std::filesystem::path& path,
                                            std::error_code& error) {
    // Shared for reading, writing and deletion, so that only the byte-range lock decides who
    // waits.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = failure(code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                                      : EACCES);
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(file);
        error = failure(EINVAL);
        return nullptr;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        CloseHandle(file);
        error = failure(EACCES);
        return nullptr;
    }
    return std::make_unique<LockFileExLock>(file);
}

}  // namespace platform
