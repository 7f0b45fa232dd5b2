/*
 * Hands each message straight to a stored handler, on the sender's thread, through a static
 * function that gets the receiver back from the context pointer.
 */
#include "platform/notify_receiver.h"

namespace ombrix::platform {

namespace {

class CallbackReceiver final : public NotifyReceiver {
public:
    // The target holds this object's address, so it must not outlive the receiver.
    explicit CallbackReceiver(Handler handler)
        : handler_(std::move(handler)), target_{&Deliver, this} {}
    NotifyTarget target() const override { return const_cast<CallbackNotifyTarget*>(&target_); }
    // Nothing is queued here to wait for.
    void Flush() override {}

private:
    static void Deliver(void* context, uint32_t message) {
        static_cast<CallbackReceiver*>(context)->handler_(message);
    }

    Handler handler_;
    CallbackNotifyTarget target_;
};

}  // namespace

std::unique_ptr<NotifyReceiver> NotifyReceiver::create(Handler handler) {
    return std::make_unique<CallbackReceiver>(std::move(handler));
}

}  // namespace ombrix::platform
