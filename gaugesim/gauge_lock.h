// The simulator's advisory lock on one gauge, as flock() on a hidraw node gives it: one holder at
// a time, whatever process asks; a holder that goes releases it. Waiters are woken through an
// eventfd of their own when the holder lets go, so that each can also watch its connection.
#pragma once

#include <mutex>
#include <vector>

namespace ombrix::gaugesim {

class GaugeLock {
public:
    // Takes the lock when it is free. Otherwise remembers `wake_fd` (an eventfd), which is
    // written once the lock is released, and returns false; try again then.
    bool try_take(int wake_fd);
    // Forgets a waiter that gave up.
    void forget(int wake_fd);
    void release();

private:
    std::mutex mutex_;
    bool held_ = false;         // guarded by mutex_
    std::vector<int> waiters_;  // guarded by mutex_
};

}  // namespace ombrix::gaugesim
