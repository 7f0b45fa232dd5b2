/*
 * Implements events and waits on kernel event objects. Each Event shares an EventSource that owns
 * the handle, and the waits gather the handles of a whole set and pass them to
 * WaitForMultipleObjects in one call. Other HandleSource kinds can stand in the same set, since
 * only handle() is asked of them.
 */
#include <windows.h>

#include "platform/events.h"
#include "platform/win32/wait_handle.h"

namespace ombrix::platform {

namespace {

class EventSource final : public win32::HandleSource {
public:
    EventSource(HANDLE h, ResetMode mode) : handle_(h), mode_(mode) {}
    ~EventSource() override { CloseHandle(handle_); }
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;
    HANDLE handle() const override { return handle_; }
    ResetMode mode() const { return mode_; }

private:
    HANDLE handle_;
    ResetMode mode_;
};

// The unchecked cast relies on the source having been made by Event::create.
EventSource* as_event(const Waitable& w) { return static_cast<EventSource*>(w.get()); }

bool collect(const std::vector<Waitable>& set, std::vector<HANDLE>& handles) {
    // One call takes at most MAXIMUM_WAIT_OBJECTS (64) handles; a larger or empty set makes the
    // wait fail.
    if (set.empty() || set.size() > MAXIMUM_WAIT_OBJECTS) return false;
    for (const Waitable& w : set) {
        auto* s = dynamic_cast<win32::HandleSource*>(w.get());
        if (!s || !s->handle()) return false;
        handles.push_back(s->handle());
    }
    return true;
}

WaitResult wait(const std::vector<Waitable>& set, uint32_t timeout_ms, BOOL all) {
    std::vector<HANDLE> handles;
    if (!collect(set, handles)) return {WaitStatus::Failed, 0};
    const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), all,
                                           timeout_ms == kWaitForever ? INFINITE : timeout_ms);
    // For a wait on any of three handles, results 0 to 2 are the index of the signalled member,
    // the lowest if several are. A wait on all reports index 0. An abandoned mutex lies beyond
    // this range and ends as Failed.
    if (r < WAIT_OBJECT_0 + handles.size()) return {WaitStatus::Signalled, all ? 0 : r - WAIT_OBJECT_0};
    if (r == WAIT_TIMEOUT) return {WaitStatus::Timeout, 0};
    return {WaitStatus::Failed, 0};
}

}  // namespace

namespace win32 {
HANDLE event_handle(const Event& event) {
    return event ? static_cast<HandleSource*>(event.waitable().get())->handle() : nullptr;
}
}  // namespace win32

Event Event::create(ResetMode mode) {
    HANDLE h = CreateEventA(nullptr, mode == ResetMode::Manual, FALSE, nullptr);
    if (!h) return Event();
    // From here the source owns the handle and closes it when the last holder lets go.
    return Event(std::make_shared<EventSource>(h, mode));
}

bool Event::set() const { return source_ && SetEvent(as_event(source_)->handle()); }

bool Event::reset() const { return source_ && ResetEvent(as_event(source_)->handle()); }

bool Event::is_set() const {
    if (!source_) return false;
    EventSource* e = as_event(source_);
    if (WaitForSingleObject(e->handle(), 0) != WAIT_OBJECT_0) return false;
    // Looking at an auto-reset event resets it; give the signal back.
    if (e->mode() == ResetMode::Auto) SetEvent(e->handle());
    return true;
}

WaitResult wait_any(const std::vector<Waitable>& set, uint32_t timeout_ms) {
    return wait(set, timeout_ms, FALSE);
}

WaitResult wait_all(const std::vector<Waitable>& set, uint32_t timeout_ms) {
    return wait(set, timeout_ms, TRUE);
}

void sleep_ms(uint32_t ms) { Sleep(ms); }

}  // namespace ombrix::platform
