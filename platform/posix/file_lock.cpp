#include "platform/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::platform {

namespace {

// flock() belongs to the open file: each FileLock opens its own, so two of them exclude each
// other even within one process.
class FlockFileLock final : public FileLock {
public:
    explicit FlockFileLock(int fd) : fd_(fd) {}
    ~FlockFileLock() override { close(fd_); }
    void remove_file(const std::filesystem::path& path) override { unlink(path.c_str()); }
    FlockFileLock(const FlockFileLock&) = delete;
    FlockFileLock& operator=(const FlockFileLock&) = delete;

private:
    int fd_;
};

}  // namespace

namespace {

// Opens the lock file (`create`: made when missing) and locks it, waiting unless told not to.
std::unique_ptr<FileLock> lock_file(const std::filesystem::path& path, bool create, bool wait,
                                    std::error_code& error) {
    const int fd = open(path.c_str(),
                        O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return nullptr;
    }
    auto lock = std::make_unique<FlockFileLock>(fd);
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = std::error_code(EINVAL, std::generic_category());
        return nullptr;
    }
    while (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno != EINTR) {
            error = std::error_code(errno, std::generic_category());
            return nullptr;
        }
    }
    return lock;
}

}  // namespace

std::unique_ptr<FileLock> FileLock::acquire(const std::filesystem::path& path,
                                            std::error_code& error) {
    return lock_file(path, true, true, error);
}

std::unique_ptr<FileLock> FileLock::try_acquire_existing(const std::filesystem::path& path,
                                                         std::error_code& error) {
    return lock_file(path, false, false, error);
}

}  // namespace ombrix::platform
