// The session lock on Windows: a named mutex, held across two processes, released by a holder
// that ends without letting go (the next waiter takes the abandoned mutex).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "lock_wait_cases.h"
#include "platform/events.h"
#include "platform/session_lock.h"

namespace {

constexpr uint32_t kBoundMs = 20000;
// The text is plain ASCII, which lets Holder widen it character by character for the command line.
const std::string kName = "ombrix-test-lock-" + std::to_string(GetCurrentProcessId());

// A program built beside this one.
std::wstring Beside(const wchar_t* name) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    // The separator is kept: "C:\t\a.exe" gives "C:\t\" plus the name. With no separator, npos + 1
    // wraps to 0 and the bare name is returned.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// The lock holder: it takes the lock, says "held" and keeps it until its input closes.
class Holder {
public:
    // Returns only after the child has reported the lock or failed to. Failures do not throw; they
    // leave held_ false, which a test must check before relying on the holder.
    Holder() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE child_in = nullptr, child_out = nullptr;
        if (!CreatePipe(&child_in, &to_child_, &inherit, 0) ||
            !CreatePipe(&from_child_, &child_out, &inherit, 0)) {
            return;
        }
        // Both pipes were created inheritable. If the child inherited our end of its own input,
        // closing that end here would never give it an end of file, and Finish would wait forever.
        SetHandleInformation(to_child_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(from_child_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_in;
        startup.hStdOutput = child_out;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        const std::wstring program = Beside(L"lock_holder.exe");
        // The quotes keep a program path with blanks in one piece. The string is not const because
        // CreateProcessW may write to the command line it is given.
        std::wstring command = L"\"" + program + L"\" " + std::wstring(kName.begin(), kName.end());
        PROCESS_INFORMATION info{};
        if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
        }
        // The child has its own copies by now. Keeping the output end open here would leave
        // ReadFile blocked if the child died without writing.
        CloseHandle(child_in);
        CloseHandle(child_out);
        char said[4] = {};
        DWORD n = 0;
        held_ = process_ && ReadFile(from_child_, said, 4, &n, nullptr) && n == 4 &&
                std::string(said, 4) == "held";
    }
    // After an explicit Finish, process_ is null and this call does nothing but return.
    ~Holder() {
        Finish(false);
        if (from_child_) CloseHandle(from_child_);
    }
    bool held() const { return held_; }
    // Lets the holder go: it unlocks and ends, or is ended at once without unlocking.
    void Finish(bool terminate) {
        if (!process_) return;
        // TerminateProcess only starts the ending, so the wait below is needed in this case too.
        if (terminate) TerminateProcess(process_, 9);
        // The end of its input is what tells the holder to unlock, so this must come before the
        // wait.
        CloseHandle(to_child_);
        to_child_ = nullptr;
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
        process_ = nullptr;
    }

private:
    HANDLE process_ = nullptr;
    HANDLE to_child_ = nullptr;
    HANDLE from_child_ = nullptr;
    bool held_ = false;
};

// Locks on another thread; `got` is set once it holds the lock.
struct Contender {
    ombrix::platform::Event got = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
    std::thread thread;
    explicit Contender(ombrix::platform::SessionLock& lock) {
        thread = std::thread([this, &lock] {
            if (lock.lock()) {
                got.set();
                lock.unlock();
            }
        });
    }
    // Joins the thread, so the lock has to be free, or about to be, when a Contender is destroyed.
    ~Contender() { thread.join(); }
};

TEST(NamedMutex, AnotherProcessHoldingTheLockKeepsUsWaiting) {
    for (const bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "holder terminated" : "holder lets go");
        auto lock = ombrix::platform::SessionLock::create(kName);
        ASSERT_TRUE(lock);
        Holder holder;
        ASSERT_TRUE(holder.held());
        // Declared last and so destroyed first: its join runs before Holder's destructor could let
        // the child go. Finish must therefore be called in the loop body, and the checks before it
        // must not return early.
        Contender c(*lock);
        EXPECT_EQ(ombrix::platform::wait_any({c.got.waitable()}, 300).status,
                  ombrix::platform::WaitStatus::Timeout);
        holder.Finish(terminate);
        EXPECT_EQ(ombrix::platform::wait_any({c.got.waitable()}, kBoundMs).status,
                  ombrix::platform::WaitStatus::Signalled);
    }
}

TEST(NamedMutex, ThreadsOfOneProcessExcludeEachOther) {
    auto lock = ombrix::platform::SessionLock::create(kName);
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->lock());
    Contender c(*lock);
    EXPECT_EQ(ombrix::platform::wait_any({c.got.waitable()}, 300).status, ombrix::platform::WaitStatus::Timeout);
    // A Windows mutex belongs to the thread that took it, so the unlock has to happen on this
    // thread, as the lock did.
    lock->unlock();
    EXPECT_EQ(ombrix::platform::wait_any({c.got.waitable()}, kBoundMs).status,
              ombrix::platform::WaitStatus::Signalled);
}

TEST(NamedMutex, AWaitWithinALimitEndsOnACancelOrItsDeadlineHoldingNothing) {
    // These are the same shared cases that the POSIX test runs.
    lock_wait_test::ExpectWaitsWithinTheirLimits(kName);
}

TEST(NamedMutex, NoNameNoLock) { EXPECT_FALSE(ombrix::platform::SessionLock::create("")); }

}  // namespace
