/*
 * Creates threads suspended, so that a caller can finish its preparations before the body runs.
 * The thread is given the address of a State on the heap, which stays where it is when the Thread
 * is moved, and the destructor waits for the thread before that State goes away.
 */
#include <windows.h>

#include <atomic>

#include "platform/threads.h"

namespace ombrix::platform {

struct Thread::State {
    Body body;
    HANDLE handle = nullptr;
    std::atomic<bool> abandon{false};
    bool resumed = false;

    static DWORD WINAPI run(void* p) {
        auto* s = static_cast<State*>(p);
        if (s->abandon.load()) return 0;
        return static_cast<DWORD>(s->body());
    }
};

Thread::Thread() = default;

Thread Thread::create_suspended(Body body) {
    Thread t;
    auto state = std::make_unique<State>();
    state->body = std::move(body);
    DWORD id = 0;
    state->handle = CreateThread(nullptr, 0, &State::run, state.get(), CREATE_SUSPENDED, &id);
    if (!state->handle) return t;
    t.state_ = std::move(state);
    return t;
}

Thread::~Thread() {
    if (!state_) return;
    if (!state_->resumed) {
        // Let it run only to see that it is not wanted.
        state_->abandon = true;
        // The flag is set before the thread wakes, so run() returns without calling the body and
        // the wait below can end.
        ResumeThread(state_->handle);
    }
    WaitForSingleObject(state_->handle, INFINITE);
    CloseHandle(state_->handle);
}

Thread::Thread(Thread&&) noexcept = default;

bool Thread::resume() {
    if (!state_ || state_->resumed) return false;
    if (ResumeThread(state_->handle) == static_cast<DWORD>(-1)) return false;
    state_->resumed = true;
    return true;
}

bool Thread::join(int32_t& exit_code) {
    // A thread that is still suspended would never end, so it is not waited for.
    if (!state_ || !state_->resumed) return false;
    if (WaitForSingleObject(state_->handle, INFINITE) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    if (!GetExitCodeThread(state_->handle, &code)) return false;
    exit_code = static_cast<int32_t>(code);
    return true;
}

}  // namespace ombrix::platform
