#include "platform/session_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/posix/flock_wait.h"
#include "platform/posix/private_folder.h"

namespace ombrix::platform {

namespace {

// The one place of a user's lock files, whatever the process's $TMPDIR says: the lock only keeps
// processes apart that find the same file. $XDG_RUNTIME_DIR when it is the user's private folder
// (as the login session makes it), else /tmp/ombrix-<uid>/ (made private when missing).
// kTestLockFolderVariable moves it, for tests that must not meet the locks of other processes of
// the same user; it is taken only when it names a private folder too, so it can point the lock
// nowhere that somebody else could reach.
constexpr const char* kTestLockFolderVariable = "OMBRIX_TEST_SESSION_LOCK_DIR";

posix::FolderHandle lock_folder() {
    if (const char* test = getenv(kTestLockFolderVariable); test && *test) {
        return *test == '/' ? posix::open_private_folder(test) : posix::FolderHandle();
    }
    if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        // The login session makes it; it is not ours to make.
        if (posix::FolderHandle folder = posix::open_private_folder(runtime, posix::Missing::Refuse)) {
            return folder;
        }
    }
    return posix::open_private_folder("/tmp/ombrix-" + std::to_string(geteuid()));
}

class FlockSessionLock final : public SessionLock {
public:
    FlockSessionLock(int fd, Event free) : fd_(fd), free_(std::move(free)) {}
    ~FlockSessionLock() override { close(fd_); }
    FlockSessionLock(const FlockSessionLock&) = delete;
    FlockSessionLock& operator=(const FlockSessionLock&) = delete;

    LockWaitStatus lock_within(const LockWaitLimit& limit) override {
        // flock() belongs to the open file, which all threads here share, so it cannot keep two
        // threads of this process apart: `free_` does that, an auto-reset event that one waiter
        // takes at a time, so that the wait for it can end on a cancel or a deadline too.
        std::vector<Waitable> wakers{free_.waitable()};
        if (limit.cancel) wakers.push_back(limit.cancel.waitable());
        const WaitResult taken = wait_any(wakers, remaining_ms(limit));
        if (taken.status == WaitStatus::Timeout) return LockWaitStatus::TimedOut;
        if (taken.status != WaitStatus::Signalled) return LockWaitStatus::Failed;
        if (taken.index != 0) return LockWaitStatus::Cancelled;
        const LockWaitStatus status = posix::flock_within(fd_, limit);
        if (status != LockWaitStatus::Held) free_.set();
        return status;
    }
    void unlock() override {
        flock(fd_, LOCK_UN);
        free_.set();
    }

private:
    int fd_;
    Event free_;  // signalled while no thread of this process holds or takes the lock
};

}  // namespace

std::unique_ptr<SessionLock> SessionLock::create(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return nullptr;
    const posix::FolderHandle folder = lock_folder();
    if (!folder) return nullptr;
    const std::string file = name + ".lock";
    const int fd = openat(folder.get(), file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    Event free = Event::create(ResetMode::Auto);
    if (!free || !free.set()) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<FlockSessionLock>(fd, std::move(free));
}

}  // namespace ombrix::platform
