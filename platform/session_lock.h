// A lock shared by every process of one user's logon session, under a name.
//
// Windows: a named mutex in the session's namespace. POSIX: an exclusive flock() on a file named
// after the lock in a folder private to the user, so that a process that dies holding it never
// leaves it held. The folder is one per user whatever $TMPDIR says: $XDG_RUNTIME_DIR when it is
// private (the user's own, nobody else may enter, not a link), else /tmp/ombrix-<uid>/, made 0700
// and checked the same way. Threads of one process exclude each other as well.
//
// Tests (POSIX): OMBRIX_TEST_SESSION_LOCK_DIR, when set, names the folder instead, so that a test
// run meets no lock of another process of the user; it must be an absolute path to a private
// folder (made 0700 when missing), or no lock is made at all. (On Windows each Wine prefix has
// its own namespace already.)
#pragma once

#include <memory>
#include <string>

namespace platform {

class SessionLock {
public:
    // Null when the lock object cannot be created (for example when the private folder cannot
    // be made, is not ours, may be entered by others, or is a symbolic link).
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
