// An exclusive lock on a file, so that processes working in one folder take turns.
//
// The lock file is opened without following a symbolic link (Windows: a reparse point), made when
// missing, and left behind, empty, when the lock is released: removing it could let a third
// process lock a new file while a second still waits on the old one. A process that dies holding
// the lock releases it with its handles. POSIX: flock(); Windows: LockFileEx.
#pragma once

#include <filesystem>
#include <memory>
#include <system_error>

namespace ombrix::platform {

class FileLock {
public:
    // Waits, without time limit, until this process holds the lock on `path`. Null, with the
    // reason in `error` (an errno value), when the file cannot be opened or locked.
    static std::unique_ptr<FileLock> acquire(const std::filesystem::path& path,
                                             std::error_code& error);
    // Takes the lock on an existing file without waiting: null, with EWOULDBLOCK in `error` when
    // another holds it, ENOENT when there is no such file. Never makes the file.
    static std::unique_ptr<FileLock> try_acquire_existing(const std::filesystem::path& path,
                                                          std::error_code& error);
    virtual ~FileLock() = default;

    // Removes the lock file, which `path` names. POSIX: at once, with the lock held until this
    // object goes, so that a process that opened the file earlier cannot take the lock before
    // then and finds the file gone when it looks again. Windows, where a folder that holds an
    // open file cannot be renamed: the lock is released first.
    virtual void remove_file(const std::filesystem::path& path) = 0;
};

}  // namespace ombrix::platform
