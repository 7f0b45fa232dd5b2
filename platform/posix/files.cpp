#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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

bool replace_file_contents(const std::filesystem::path& target, std::string_view bytes,
                           std::string* error) {
    const std::string path = target.string();
    if (path.empty()) return fail(error, "empty path", ENOENT);
    TemporaryFile tmp(path + ".XXXXXX");
    // mkstemp creates the file with O_EXCL, so an existing name, link or not, is never opened.
    tmp.fd() = mkstemp(tmp.name().data());
    if (tmp.fd() < 0) {
        const int err = errno;
        tmp.name().clear();
        return fail(error, "cannot create a file beside " + path, err);
    }
    // mkstemp makes the file 0600; give it the mode a plain create would have.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(tmp.fd(), 0666 & ~mask);

    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(tmp.fd(), data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(error, "cannot write " + path, errno);
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (fsync(tmp.fd()) != 0) return fail(error, "cannot write " + path, errno);
    const int fd = tmp.fd();
    tmp.fd() = -1;
    if (close(fd) != 0) return fail(error, "cannot write " + path, errno);
    if (rename(tmp.name().c_str(), path.c_str()) != 0) {
        return fail(error, "cannot replace " + path, errno);
    }
    tmp.release();
    return true;
}

}  // namespace platform
