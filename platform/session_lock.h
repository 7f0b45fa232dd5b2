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

#include "platform/lock_wait.h"

namespace ombrix::platform {

class SessionLock {
public:
    // Null when the lock object cannot be created (for example when the private folder cannot
    // be made, is not ours, may be entered by others, or is a symbolic link).
    static std::unique_ptr<SessionLock> create(const std::string& name);
    virtual ~SessionLock() = default;

    // Blocks until the calling thread holds the lock; false when the wait failed.
    bool lock() { return lock_within(LockWaitLimit{}) == LockWaitStatus::Held; }
    // Waits until the calling thread holds the lock, or until `limit` ends the wait.
    virtual LockWaitStatus lock_within(const LockWaitLimit& limit) = 0;
    virtual void unlock() = 0;
};

// Holds a SessionLock for a scope, once the wait within `limit` has given it.
class SessionLockGuard {
public:
    explicit SessionLockGuard(SessionLock& lock, const LockWaitLimit& limit = {})
        : lock_(lock), status_(lock.lock_within(limit)) {}
    ~SessionLockGuard() {
        if (held()) lock_.unlock();
    }
    SessionLockGuard(const SessionLockGuard&) = delete;
    SessionLockGuard& operator=(const SessionLockGuard&) = delete;
    bool held() const noexcept { return status_ == LockWaitStatus::Held; }
    LockWaitStatus status() const noexcept { return status_; }

private:
    SessionLock& lock_;
    LockWaitStatus status_;
};

}  // namespace ombrix::platform
