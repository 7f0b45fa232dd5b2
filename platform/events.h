// Events and waits, shaped after the kernel objects the transport was designed around.
//
// An Event is a small shared handle: copies name the same event, and the event lives until the
// last copy is gone, so a thread may keep waiting on an event that its creator has already
// forgotten, and a late signal to an event nobody waits on any more is harmless. A null Event (the
// default) can be neither set nor waited on.
//
// A wait set mixes events with other things that complete, such as a device's pending read
// (platform/hid.h): both are Waitables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace ombrix::platform {

// Something a thread can wait on. Each platform derives its own kinds; an empty Waitable stands
// for a null handle and makes any wait that contains it fail.
class WaitSource {
public:
    virtual ~WaitSource() = default;
};
using Waitable = std::shared_ptr<WaitSource>;

enum class ResetMode {
    Auto,    // a wait that sees the event signalled resets it: one waiter is released per set()
    Manual,  // stays signalled until reset()
};

class Event {
public:
    Event() = default;
    // A new event, not signalled. A null Event when the platform refuses.
    static Event create(ResetMode mode);

    explicit operator bool() const noexcept { return source_ != nullptr; }
    // False for a null Event or when the platform refuses.
    bool set() const;
    bool reset() const;
    // Whether the event is signalled now, without waiting (and without resetting it).
    bool is_set() const;

    const Waitable& waitable() const noexcept { return source_; }
    friend bool operator==(const Event& a, const Event& b) { return a.source_ == b.source_; }

private:
    explicit Event(Waitable source) : source_(std::move(source)) {}
    Waitable source_;
};

inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

enum class WaitStatus {
    Signalled,  // `index` names the member that ended the wait (wait_any) or 0 (wait_all)
    Timeout,
    Failed,  // a null member, too many members, or the platform failed
};

struct WaitResult {
    WaitStatus status = WaitStatus::Failed;
    size_t index = 0;
};

// Waits until one member of the set is signalled; when several are, the lowest index wins. An
// auto-reset event that ends the wait is reset by it.
WaitResult wait_any(const std::vector<Waitable>& set, uint32_t timeout_ms = kWaitForever);
// Waits until every member has been signalled. Auto-reset events are consumed as they are seen,
// which is the kernel's all-at-once behaviour as long as nobody else waits on the same events.
WaitResult wait_all(const std::vector<Waitable>& set, uint32_t timeout_ms = kWaitForever);

// Sleeps the calling thread.
void sleep_ms(uint32_t ms);

}  // namespace ombrix::platform
