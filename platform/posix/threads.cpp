/*
 * Runs a body on a std::thread that starts at once but blocks until `start` leaves Waiting.
 * resume() moves it to Run and the destructor to Abandon, both under the mutex, so the body runs
 * at most once. join() refuses a thread that was not resumed, since it would wait forever.
 */
#include "platform/threads.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace ombrix::platform {

// The suspension is a gate the new thread waits behind until resume() (run) or the destructor
// (abandon) opens it.
struct Thread::State {
    std::mutex mutex;
    std::condition_variable gate;
    enum class Start { Waiting, Run, Abandon } start = Start::Waiting;
    int32_t exit_code = 0;
    bool joined = false;
    std::thread thread;
};

Thread Thread::create_suspended(Body body) {
    Thread t;
    auto state = std::make_unique<State>();
    // The new thread uses this heap address, which stays the same when the Thread object is moved.
    State* s = state.get();
    try {
        s->thread = std::thread([s, body = std::move(body)] {
            {
                std::unique_lock<std::mutex> lock(s->mutex);
                s->gate.wait(lock, [s] { return s->start != State::Start::Waiting; });
                if (s->start == State::Start::Abandon) return;
            }
            s->exit_code = body();
        });
    } catch (const std::system_error&) {
        // state_ is still null, so resume() and join() on the returned object give false.
        return t;
    }
    t.state_ = std::move(state);
    return t;
}

// A body that was resumed is waited for, so this blocks until it returns.
Thread::~Thread() {
    if (!state_) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->start == State::Start::Waiting) state_->start = State::Start::Abandon;
    }
    state_->gate.notify_one();
    if (state_->thread.joinable()) state_->thread.join();
}

Thread::Thread() = default;
Thread::Thread(Thread&&) noexcept = default;

bool Thread::resume() {
    if (!state_) return false;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->start != State::Start::Waiting) return false;
        state_->start = State::Start::Run;
    }
    state_->gate.notify_one();
    return true;
}

bool Thread::join(int32_t& exit_code) {
    if (!state_) return false;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->start != State::Start::Run) return false;
    }
    if (state_->thread.joinable()) state_->thread.join();
    // Read without the mutex: the thread has ended. A repeated join() gives the same code.
    exit_code = state_->exit_code;
    return true;
}

}  // namespace ombrix::platform
