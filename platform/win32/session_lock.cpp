#include <windows.h>

#include "platform/session_lock.h"

namespace platform {

namespace {

// A named mutex without a "Global\" prefix lives in the namespace of the logon session. A
// holder that dies leaves it abandoned, which the next waiter takes as its own.
class MutexSessionLock final : public SessionLock {
public:
    explicit MutexSessionLock(HANDLE h) : handle_(h) {}
    ~MutexSessionLock() override { CloseHandle(handle_); }
    MutexSessionLock(const MutexSessionLock&) = delete;
    MutexSessionLock& operator=(const MutexSessionLock&) = delete;

    bool lock() override {
        const DWORD r = WaitForSingleObject(handle_, INFINITE);
        return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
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

}  // namespace platform
