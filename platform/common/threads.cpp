// What a thread handle does alike on every platform.
#include "platform/threads.h"

#include <utility>

namespace ombrix::platform {

// The thread this handle held is ended as its destructor ends it (each backend's own), before the
// other one is taken over. A swap, not an assignment: the state is each backend's own type, which
// this file does not see.
Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        Thread old(std::move(*this));
        state_.swap(other.state_);
    }
    return *this;
}

}  // namespace ombrix::platform
