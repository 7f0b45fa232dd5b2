#include "notify_sink.h"

namespace ombrix::testing {

struct NotifySink::Window {
    Handler handler;
    platform::CallbackNotifyTarget target{
        [](void* self, uint32_t message) { static_cast<Window*>(self)->handler(message); }, this};
};

NotifySink::NotifySink(Handler handler) : window_(std::make_unique<Window>()) {
    window_->handler = std::move(handler);
}

NotifySink::~NotifySink() = default;

platform::NotifyTarget NotifySink::target() const { return &window_->target; }

// A callback target has no queue: a posted message has been handled when the post returns.
void NotifySink::Flush() {}

}  // namespace ombrix::testing
