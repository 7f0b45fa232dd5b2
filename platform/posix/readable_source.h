// A descriptor as a member of a wait set: signalled while it has something to read (or has hung
// up), and left so by the wait, as a level. Whoever owns the descriptor reads it.
#pragma once

#include "platform/posix/wait_source.h"

namespace ombrix::platform::posix {

class ReadableSource final : public PollSource {
public:
    explicit ReadableSource(int fd) : fd_(fd) {}
    int poll_fd() const override { return fd_; }
    bool claim() override { return true; }

private:
    int fd_;  // not owned
};

}  // namespace ombrix::platform::posix
