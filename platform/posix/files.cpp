/*
 * Writes files in two ways and tests for folders. One way builds the new contents in a temporary
 * file beside the target and renames it over the target as the last step, so a failure before that
 * leaves the old file as it was. The other keeps one descriptor open across calls: open() checks
 * what it opened before storing the descriptor, write() needs it stored, and close() gives it up.
 * Failures come back as false, with the system's error in the caller's string or error code.
 */
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::platform {

namespace {

bool fail(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + strerror(err);
    return false;
}

// Keeps the temporary file's name until it has been renamed away; removes it otherwise.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string name) : name_(std::move(name)) {}
    ~TemporaryFile() {
        if (fd_ >= 0) close(fd_);
        if (!name_.empty()) unlink(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::string& name() { return name_; }
    int& fd() { return fd_; }
    void release() { name_.clear(); }

private:
    std::string name_;
    int fd_ = -1;
};

}  // namespace

bool replace_file_contents(const std::filesystem::path& target,
                           const std::function<void(const ByteSink&)>& produce,
                           std::string* error) {
    const std::string path = target.string();
    if (path.empty()) return fail(error, "empty path", ENOENT);
    TemporaryFile tmp(path + ".XXXXXX");
    // mkstemp creates the file with O_EXCL, so an existing name, link or not, is never opened.
    tmp.fd() = mkstemp(tmp.name().data());
    if (tmp.fd() < 0) {
        const int err = errno;
        // No file was made, so the destructor must have no name to unlink.
        tmp.name().clear();
        return fail(error, "cannot create a file beside " + path, err);
    }
    // mkstemp makes the file 0600; give it the mode a plain create would have.
    const mode_t mask = umask(0);
    umask(mask);
    // With a umask of 022 this gives 0666 & ~022 = 0644.
    fchmod(tmp.fd(), 0666 & ~mask);

    int write_error = 0;
    produce([&](std::string_view piece) {
        const char* data = piece.data();
        size_t left = piece.size();
        // The first error sticks: later pieces write nothing, and the sink's false tells the
        // producer so. An interrupted write is tried again from the same position.
        while (write_error == 0 && left > 0) {
            const ssize_t n = write(tmp.fd(), data, left);
            if (n < 0) {
                if (errno != EINTR) write_error = errno;
                continue;
            }
            data += n;
            left -= static_cast<size_t>(n);
        }
        return write_error == 0;
    });
    if (write_error != 0) return fail(error, "cannot write " + path, write_error);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (fsync(tmp.fd()) != 0) return fail(error, "cannot write " + path, errno);
    const int fd = tmp.fd();
    // Cleared before the close, so that the destructor does not close the same number a second
    // time.
    tmp.fd() = -1;
    if (close(fd) != 0) return fail(error, "cannot write " + path, errno);
    if (rename(tmp.name().c_str(), path.c_str()) != 0) {
        return fail(error, "cannot replace " + path, errno);
    }
    tmp.release();
    return true;
}

bool OutputFile::open(const std::filesystem::path& path, Opening opening, std::error_code& error) {
    std::error_code ignored;
    close(ignored);
    // O_NOFOLLOW refuses a link at the name; O_NONBLOCK keeps a planted pipe from holding the
    // open, and the type is checked on what was opened. A plain file is only emptied once it is
    // known to be one.
    int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (opening == Opening::Create) flags |= O_CREAT;
    // Append gets no O_CREAT, so a missing file is an error there. O_APPEND makes each write of a
    // log go to the current end, whereas Append seeks there once.
    if (opening == Opening::Log) flags |= O_CREAT | O_APPEND;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    struct stat st{};
    int failure = 0;
    if (fstat(fd, &st) != 0) {
        failure = errno;
    } else if (S_ISDIR(st.st_mode)) {
        failure = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        failure = EINVAL;
    } else if (opening == Opening::Create && ftruncate(fd, 0) != 0) {
        failure = errno;
    } else if (opening == Opening::Append && lseek(fd, 0, SEEK_END) < 0) {
        failure = errno;
    } else {
        // O_NONBLOCK was for the open alone; later writes go through without it.
        const int status = fcntl(fd, F_GETFL);
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) failure = errno;
    }
    if (failure != 0) {
        ::close(fd);
        error = std::error_code(failure, std::generic_category());
        return false;
    }
    handle_ = fd;
    return true;
}

// Loops over short writes: if 4 of 10 bytes are taken, the next turn offers the other 6. After a
// failure, part of the bytes may already be in the file.
bool OutputFile::write(std::string_view bytes, std::error_code& error) {
    if (!is_open()) {
        error = std::error_code(EBADF, std::generic_category());
        return false;
    }
    const int fd = static_cast<int>(handle_);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::error_code(errno, std::generic_category());
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool OutputFile::close(std::error_code& error) {
    if (!is_open()) return true;
    const int fd = static_cast<int>(handle_);
    // Forgotten whatever close() returns, so a second call does nothing and succeeds. An
    // interrupted close is not retried, since the number may already belong to another file.
    handle_ = kClosed;
    if (::close(fd) != 0 && errno != EINTR) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    return true;
}

bool is_plain_folder(const std::filesystem::path& path) {
    struct stat st{};
    // lstat() does not follow a link, so a link to a folder gives false, as does a missing path.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace ombrix::platform
