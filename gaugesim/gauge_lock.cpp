/*
 * A failed take queues the caller's eventfd instead of waiting for the holder; release only wakes
 * the waiters, and each must go through the same take again to win the lock.
 */
#include "gaugesim/gauge_lock.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace ombrix::gaugesim {

bool GaugeLock::try_take(int wake_fd) {
    std::lock_guard lock(mutex_);
    if (!held_) {
        held_ = true;
        std::erase(waiters_, wake_fd);
        return true;
    }
    if (std::find(waiters_.begin(), waiters_.end(), wake_fd) == waiters_.end()) {
        waiters_.push_back(wake_fd);
    }
    return false;
}

void GaugeLock::forget(int wake_fd) {
    std::lock_guard lock(mutex_);
    std::erase(waiters_, wake_fd);
}

void GaugeLock::release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    const std::uint64_t one = 1;
    // Waiters stay listed after the wake; a successful take or a forget removes them.
    for (const int fd : waiters_) [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

}  // namespace ombrix::gaugesim
