#include "platform/session_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/system.h"
#include "platform/text.h"

namespace platform {

namespace {

// A directory we may keep a lock file in: a real directory (not a link to one) that belongs to
// us and that nobody else can write into.
bool is_private_directory(const std::string& dir) {
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0022) == 0;
}

std::string private_directory() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && is_private_directory(runtime)) return runtime;
    const std::string dir =
        utf8_from_path(temporary_folder()) + "ombrix-" + std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return is_private_directory(dir) ? dir : std::string();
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
    const std::string dir = private_directory();
    if (dir.empty()) return nullptr;
    const std::string path = dir + "/" + name + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    return std::make_unique<FlockSessionLock>(fd);
}

}  // namespace platform
