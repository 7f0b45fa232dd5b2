/*
 * Wraps the platform's NotifyReceiver, turning a failed creation into an exception, and forwards
 * the target and the flush to it.
 */
#include "notify_sink.h"

#include <stdexcept>

#include "platform/notify_receiver.h"

namespace ombrix::testing {

struct NotifySink::Window {
    std::unique_ptr<platform::NotifyReceiver> receiver;
};

NotifySink::NotifySink(Handler handler) : window_(std::make_unique<Window>()) {
    window_->receiver = platform::NotifyReceiver::create(std::move(handler));
    if (!window_->receiver) throw std::runtime_error("no message window");
}

// Defaulted here, not in the header, because unique_ptr needs the complete Window to delete it.
NotifySink::~NotifySink() = default;

platform::NotifyTarget NotifySink::target() const { return window_->receiver->target(); }

void NotifySink::Flush() { window_->receiver->Flush(); }

}  // namespace ombrix::testing
