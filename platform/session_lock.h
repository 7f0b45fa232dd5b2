// A lock shared by every process of one user's logon session, under a name.
//
// Windows: a named mutex in the session's namespace. POSIX: an exclusive flock() on a file named
// after the lock in a directory private to the user ($XDG_RUNTIME_DIR, else a 0700 directory of
// ours in the temporary folder), so that a process that dies holding it never leaves it held.
// Threads of one process exclude each other as well. Without a private $XDG_RUNTIME_DIR the folder
// follows $TMPDIR: processes of one user that set TMPDIR differently do not exclude each other.
#pragma once

#include <memory>
#include <string>

namespace platform {

class SessionLock {
public:
    // Null when the lock object cannot be created (for example when the private directory is
    // missing, not ours, or a symbolic link).
    static std::unique_ptr<SessionLock> create(const std::string& name);
    virtual ~SessionLock() = default;

    // Blocks until the calling thread holds the lock; false when the wait failed.
    virtual bool lock() = 0;
    virtual void unlock() = 0;
};

// Holds a SessionLock for a scope.
class SessionLockGuard {
public:
    explicit SessionLockGuard(SessionLock& lock) : lock_(lock), held_(lock.lock()) {}
    ~SessionLockGuard() {
        if (held_) lock_.unlock();
    }
    SessionLockGuard(const SessionLockGuard&) = delete;
    SessionLockGuard& operator=(const SessionLockGuard&) = delete;
    bool held() const noexcept { return held_; }

private:
    SessionLock& lock_;
    bool held_;
};

}  // namespace platform
