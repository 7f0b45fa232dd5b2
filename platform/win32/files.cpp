/*
 * Writes files in two ways and tells plain folders from links. One function replaces a file as a
 * whole: the new contents go to a temporary file beside the target, which is then moved over it,
 * so the target stays as it was until the last step. OutputFile instead keeps one handle open
 * across open, write and close, and turns system errors into errno values. The replacing function
 * reports in words with the raw system error number.
 */
#include "platform/files.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/text.h"

namespace ombrix::platform {

namespace {

// The C runtime's errno for what a file call reported, so that messages read as they do on POSIX
// and as the runtime's own file functions give them.
int errno_of(DWORD code, const std::filesystem::path& path) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED: {
            // What a folder opened as a file reports.
            const DWORD attributes = GetFileAttributesW(path.c_str());
            // The failure value has every bit set, the folder bit included, so it must be ruled
            // out before that bit is tested. Callers that have no path at hand get EACCES here.
            const bool folder =
                attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
            return folder ? EISDIR : EACCES;
        }
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EINVAL;
    }
}

std::error_code last_error(const std::filesystem::path& path) {
    // The last error is read before errno_of runs, since errno_of may make a system call of its
    // own. Call this straight after the call that failed.
    return std::error_code(errno_of(GetLastError(), path), std::generic_category());
}

// Reads the last error itself, so a caller that has made other system calls since the failure must
// first put the code back with SetLastError. It returns false so that callers can return its
// result directly.
bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": error " + std::to_string(GetLastError());
    return false;
}

}  // namespace

bool replace_file_contents(const std::filesystem::path& target,
                           const std::function<void(const ByteSink&)>& produce,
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
    // Only a name that is already taken leads to another try; other errors end the search at once.
    // With process 1234 and a tick count of 5000, the target a.txt gives a.txt.tmp1234_5000 and,
    // within the same tick, a.txt.tmp1234_5001 next.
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
    // Once a write has failed, ok stays false: later pieces are skipped and the producer is told
    // so by the returned false.
    produce([&](std::string_view piece) {
        const char* data = piece.data();
        size_t left = piece.size();
        while (ok && left > 0) {
            // WriteFile takes a 32-bit length, so large pieces are split at 0x10000000 bytes (256
            // MiB): 600 MiB goes out as 256, 256 and 88. A short write counts as a failure here.
            const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
            DWORD written = 0;
            ok = WriteFile(file, data, chunk, &written, nullptr) && written == chunk;
            data += written;
            left -= written;
        }
        return ok;
    });
    // The data is flushed before the move, so that the target's name does not come to stand for
    // contents that are not yet on the disk.
    ok = ok && FlushFileBuffers(file);
    const DWORD write_error = GetLastError();
    // CloseHandle stands first so that it runs even when ok is already false. The file was opened
    // without sharing, so it must be closed before it can be moved or deleted.
    ok = CloseHandle(file) && ok;
    if (ok) {
        ok = MoveFileExW(tmp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!ok) {
        // Deleting the temporary file can change the last error, so the code is kept and put back
        // for fail to read.
        const DWORD err = GetLastError() ? GetLastError() : write_error;
        DeleteFileW(tmp.c_str());
        SetLastError(err);
        return fail(error, "cannot write " + shown);
    }
    return true;
}

bool OutputFile::open(const std::filesystem::path& path, Opening opening, std::error_code& error) {
    std::error_code ignored;
    // An object can be opened again: the earlier file is closed first, and an error from that is
    // dropped. If this open then fails, the object is left closed.
    close(ignored);
    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself instead of what it
    // points to; such a file is then refused, as is anything but a plain file on a disk. Shared
    // for reading and writing, as the runtime's own files are.
    // A log is opened for appending only: each write then goes to the end of the file, wherever
    // other processes have left it.
    const DWORD access = opening == Opening::Log ? (GENERIC_READ | FILE_APPEND_DATA)
                                                 : (GENERIC_READ | GENERIC_WRITE);
    HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              opening == Opening::Append ? OPEN_EXISTING : OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = last_error(path);
        return false;
    }
    // The order of these tests matters. What kind of file it is gets settled before SetEndOfFile,
    // so a refused file is never cut. A new handle stands at offset zero, so for Create an
    // existing file of 500 bytes is cut to 0; for Append the position moves to 500.
    int failure = 0;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        failure = errno_of(GetLastError(), path);
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        failure = static_cast<int>(std::errc::too_many_symbolic_link_levels);
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        failure = EISDIR;
    } else if (GetFileType(file) != FILE_TYPE_DISK) {
        failure = EINVAL;
    } else if (opening == Opening::Create && !SetEndOfFile(file)) {
        failure = errno_of(GetLastError(), path);
    } else if (opening == Opening::Append &&
               !SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_END)) {
        failure = errno_of(GetLastError(), path);
    }
    if (failure != 0) {
        CloseHandle(file);
        error = std::error_code(failure, std::generic_category());
        return false;
    }
    // Stored only after every test has passed, so is_open never holds for a refused file.
    handle_ = reinterpret_cast<intptr_t>(file);
    return true;
}

bool OutputFile::write(std::string_view bytes, std::error_code& error) {
    if (!is_open()) {
        error = std::error_code(EBADF, std::generic_category());
        return false;
    }
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // A short write is carried on from where it stopped, unlike in replace_file_contents. When an
    // error ends the loop, earlier parts may already be in the file. Empty input on an open file
    // succeeds without a system call.
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            error = std::error_code(errno_of(GetLastError(), {}), std::generic_category());
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool OutputFile::close(std::error_code& error) {
    if (!is_open()) return true;
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // Forgotten before the close is tried, so that a failed close is not repeated on a handle
    // value the system may have given out again. A later call finds nothing open and returns true.
    handle_ = kClosed;
    if (!CloseHandle(file)) {
        error = std::error_code(errno_of(GetLastError(), {}), std::generic_category());
        return false;
    }
    return true;
}

bool is_plain_folder(const std::filesystem::path& path) {
    // The attributes are those of a link itself, not of its target, so a junction to a folder
    // gives false, as does a missing path.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace ombrix::platform
