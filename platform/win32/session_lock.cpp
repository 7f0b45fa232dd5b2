#include <windows.h>

#include "platform/session_lock.h"
#include "platform/win32/wait_handle.h"

namespace ombrix::platform {

namespace {

// A named mutex without a "Global\" prefix lives in the namespace of the logon session. A
// holder that dies leaves it abandoned, which the next waiter takes as its own.
class MutexSessionLock final : public SessionLock {
public:
    explicit MutexSessionLock(HANDLE h) : handle_(h) {}
    ~MutexSessionLock() override { CloseHandle(handle_); }
    MutexSessionLock(const MutexSessionLock&) = delete;
    MutexSessionLock& operator=(const MutexSessionLock&) = delete;

    LockWaitStatus lock_within(const LockWaitLimit& limit) override {
        return win32::wait_for_mutex(handle_, limit);
    }
    void unlock() override { ReleaseMutex(handle_); }

private:
    HANDLE handle_;
};

}  // namespace

std::unique_ptr<SessionLock> SessionLock::create(const std::string& name) {
    if (name.empty()) return nullptr;
    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!h) return nullptr;
    return std::make_unique<MutexSessionLock>(h);
}

}  // namespace ombrix::platform
