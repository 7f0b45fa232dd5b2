/*
 * Sending and posting both run the target's callback directly on the calling thread, so even a
 * post returns only after the callback has finished.
 */
#include "platform/notify.h"

namespace ombrix::platform {

namespace {
bool deliver(NotifyTarget target, uint32_t message) {
    auto* t = static_cast<CallbackNotifyTarget*>(target);
    // False means that no callback was run.
    if (!t || !t->on_message) return false;
    t->on_message(t->context, message);
    return true;
}
}  // namespace

bool send_notification(NotifyTarget target, uint32_t message) { return deliver(target, message); }
bool post_notification(NotifyTarget target, uint32_t message) { return deliver(target, message); }

}  // namespace ombrix::platform
