#include "platform/session_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/posix/private_folder.h"

namespace platform {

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
    explicit FlockSessionLock(int fd) : fd_(fd) {}
    ~FlockSessionLock() override { close(fd_); }
    FlockSessionLock(const FlockSessionLock&) = delete;
    FlockSessionLock& operator=(const FlockSessionLock&) = delete;

    bool lock() override {
        // flock() belongs to the open file, which all threads here share, so it cannot keep two
        // threads of this process apart: the mutex does that.
        threads_.lock();
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                threads_.unlock();
                return false;
            }
        }
        return true;
    }
    void unlock() override {
        flock(fd_, LOCK_UN);
        threads_.unlock();
    }

private:
    int fd_;
    std::mutex threads_;
};

}  // namespace

std::unique_ptr<SessionLock> SessionLock::create(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return nullptr;
    const posix::FolderHandle folder = lock_folder();
    if (!folder) return nullptr;
    const std::string file = name + ".lock";
    const int fd = openat(folder.get(), file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    return std::make_unique<FlockSessionLock>(fd);
}

}  // namespace platform
