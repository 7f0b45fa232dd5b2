/*
 * Locks a byte range that starts at offset zero in a file and returns an object that holds the
 * lock until it is destroyed. Both public functions go through one helper, whose flag decides two
 * things together: whether a missing file is created and whether the call waits for the present
 * holder. On failure the caller gets null and an errno value, and the handle is closed; on success
 * the handle belongs to the returned object.
 */
#include <windows.h>

#include <cerrno>

#include "platform/file_lock.h"

namespace ombrix::platform {

namespace {

class LockFileExLock final : public FileLock {
public:
    explicit LockFileExLock(HANDLE file) : file_(file) {}
    ~LockFileExLock() override { release(); }
    void remove_file(const std::filesystem::path& path) override {
        // Our own handle goes first, because a deleted file can keep its name until the last
        // handle to it closes.
        release();
        DeleteFileW(path.c_str());
    }
    void release() {
        // Makes a second call harmless, as when the destructor runs after remove_file.
        if (file_ == INVALID_HANDLE_VALUE) return;
        // Offset zero and the same length as in lock_file: an unlock must name exactly the range
        // that was locked.
        OVERLAPPED whole{};
        UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
    LockFileExLock(const LockFileExLock&) = delete;
    LockFileExLock& operator=(const LockFileExLock&) = delete;

private:
    HANDLE file_;
};

std::error_code failure(int value) { return std::error_code(value, std::generic_category()); }

}  // namespace

static std::unique_ptr<FileLock> lock_file(const std::filesystem::path& path, bool wait,
                                    std::error_code& error) {
    // Shared for reading, writing and deletion, so that only the byte-range lock decides who
    // waits.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              wait ? OPEN_ALWAYS : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
        // Read before CloseHandle, which may change the last error.
        const DWORD code = GetLastError();
        CloseHandle(file);
        error = failure(code == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : EACCES);
        return nullptr;
    }
    return std::make_unique<LockFileExLock>(file);
}

std::unique_ptr<FileLock> FileLock::acquire(const std::filesystem::path& path,
                                            std::error_code& error) {
    return lock_file(path, true, error);
}

std::unique_ptr<FileLock> FileLock::try_acquire_existing(const std::filesystem::path& path,
                                                         std::error_code& error) {
    return lock_file(path, false, error);
}

}  // namespace ombrix::platform
