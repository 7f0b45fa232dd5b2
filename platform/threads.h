// Threads that are created suspended and started later, with an exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ombrix::platform {

class Thread {
public:
    using Body = std::function<int32_t()>;

    Thread();
    // Creates a thread that runs `body` once it is resumed. A Thread that is false on return
    // could not be created.
    static Thread create_suspended(Body body);

    // Joins the thread. A thread that was never resumed is released without running its body.
    ~Thread();
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    explicit operator bool() const noexcept { return state_ != nullptr; }
    // Lets the body run. False when there is no thread or it was resumed before.
    bool resume();
    // Waits for the body to return and gives its result; false when there is no thread or it was
    // never resumed.
    bool join(int32_t& exit_code);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace ombrix::platform
