#include <windows.h>

#include <atomic>

#include "platform/interrupt.h"
#include "platform/win32/wait_handle.h"

namespace ombrix::platform {

namespace {

// The system gives a closed console window about five seconds before it ends the process.
constexpr DWORD kCloseGraceMs = 4500;

class Win32InterruptWatch;
std::atomic<Win32InterruptWatch*> g_watch{nullptr};

class Win32InterruptWatch final : public InterruptWatch {
public:
    Win32InterruptWatch()
        : requested_(Event::create(ResetMode::Manual)),
          cleaned_up_(Event::create(ResetMode::Manual)) {}

    bool start() {
        if (!requested_ || !cleaned_up_) return false;
        g_watch.store(this);
        installed_ = SetConsoleCtrlHandler(&Handle, TRUE) != FALSE;
        return installed_;
    }

    ~Win32InterruptWatch() override {
        if (installed_) SetConsoleCtrlHandler(&Handle, FALSE);
        // A handler still holding a closing console back is let go.
        cleaned_up_.set();
        g_watch.store(nullptr);
    }

    const Event& requested() const override { return requested_; }
    int count() const override { return count_.load(); }
    void cleanup_done() override { cleaned_up_.set(); }

private:
    // Runs on a thread the system starts for each console event.
    static BOOL WINAPI Handle(DWORD type) {
        Win32InterruptWatch* watch = g_watch.load();
        if (!watch) return FALSE;
        switch (type) {
            case CTRL_C_EVENT:
            case CTRL_BREAK_EVENT:
                ++watch->count_;
                watch->requested_.set();
                return TRUE;
            case CTRL_CLOSE_EVENT:
            case CTRL_LOGOFF_EVENT:
            case CTRL_SHUTDOWN_EVENT:
            {
                // A copy keeps the event alive should the watch go while this thread waits.
                const Event cleaned_up = watch->cleaned_up_;
                ++watch->count_;
                watch->requested_.set();
                // Returning lets the system end the process at once: wait for the cleanup first.
                WaitForSingleObject(win32::event_handle(cleaned_up), kCloseGraceMs);
                return TRUE;
            }
            default:
                return FALSE;
        }
    }

    Event requested_;
    Event cleaned_up_;
    std::atomic<int> count_{0};
    bool installed_ = false;
};

}  // namespace

std::unique_ptr<InterruptWatch> InterruptWatch::install() {
    if (g_watch.load()) return nullptr;
    auto watch = std::make_unique<Win32InterruptWatch>();
    if (!watch->start()) return nullptr;
    return watch;
}

}  // namespace ombrix::platform
