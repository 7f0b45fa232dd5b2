// Asking the domain to stop. A CancelSource belongs to whoever may ask (a face's Ctrl-C watch,
// Python's signal check); the CancelTokens it hands out go to the work. A token is a copy of the
// source's event, so work may wait on it beside its own events and may outlive the source.
// A default token is never cancelled.
#pragma once

#include <utility>

#include "platform/events.h"

namespace ombrix::inspection {

class CancelToken {
public:
    CancelToken() = default;
    // Cancelled once `requested` (a manual-reset event) is set.
    explicit CancelToken(platform::Event requested) : requested_(std::move(requested)) {}

    bool IsCancelled() const { return requested_ && requested_.is_set(); }
    // Whether a cancel can ever come: else there is nothing to wait on.
    bool CanBeCancelled() const { return static_cast<bool>(requested_); }
    // The event to wait on beside others; a null event for a token that is never cancelled.
    const platform::Event& Event() const { return requested_; }

private:
    platform::Event requested_;
};

class CancelSource {
public:
    CancelSource() : requested_(platform::Event::create(platform::ResetMode::Manual)) {}
    // Work that already holds a token stops at its next look.
    void Cancel() { requested_.set(); }
    bool IsCancelled() const { return requested_.is_set(); }
    CancelToken Token() const { return CancelToken(requested_); }

private:
    platform::Event requested_;
};

}  // namespace ombrix::inspection
