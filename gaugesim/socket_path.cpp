/*
 * Creates the simulator's listening socket and later removes the file it made. Opening runs in a
 * fixed order: choose the path, check that it fits an address, clear a stale socket away, bind
 * under a tight umask, note the file's identity, listen. The object is filled in step by step, so
 * when a step fails its destructor undoes the earlier ones. Moving it hands that duty on, and only
 * the last owner cleans up.
 */
#include "gaugesim/socket_path.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace ombrix::gaugesim {

namespace {

constexpr const char* kSocketName = "gaugesim.sock";
constexpr int kBacklog = 64;

std::string why(const std::string& what, int err) { return what + ": " + strerror(err); }

bool make_address(const std::string& path, sockaddr_un& address, std::string& error) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path needs room for its final NUL: where sun_path has 108 bytes, as on Linux, 107
    // characters fit and 108 are refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "socket path \"" + path + "\" is empty or longer than " +
                std::to_string(sizeof address.sun_path - 1) + " bytes";
        return false;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether `path` may be bound: nothing is there, or a socket of this user that nobody listens at
// any more, which is then removed.
bool clear_path(const std::string& path, const sockaddr_un& address, std::string& error) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link is judged as itself and refused below, even
    // when it points to a socket.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = why(path, errno);
        return false;
    }
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
        error = path + " exists and is not a socket of this user; not replacing it";
        return false;
    }
    UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!probe) {
        error = why("socket", errno);
        return false;
    }
    // Connecting is the test for a live server. Only ECONNREFUSED shows that the file is left
    // over; any other error leaves it in place.
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        error = "a server is already listening at " + path;
        return false;
    }
    if (errno != ECONNREFUSED) {
        error = path + " is a socket in use or of another kind (" + strerror(errno) +
                "); not replacing it";
        return false;
    }
    // ENOENT is fine here: someone else removed the file first, and the path is free all the same.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = why("cannot remove the stale socket " + path, errno);
        return false;
    }
    return true;
}

}  // namespace

std::optional<ListeningSocket> ListeningSocket::open(const std::string& requested,
                                                     std::string& error) {
    ListeningSocket s;
    std::string path = requested;
    if (path.empty()) {
        std::error_code ec;
        std::string base = std::filesystem::temp_directory_path(ec).string();
        if (ec || base.empty()) base = "/tmp";
        std::string dir = base + "/gaugesim-XXXXXX";
        // mkdtemp replaces the X characters in `dir` itself and creates the directory with mode
        // 0700.
        if (!::mkdtemp(dir.data())) {
            error = why("cannot make a private directory under " + base, errno);
            return std::nullopt;
        }
        // Recorded at once, so that every failure from here on also removes the directory.
        s.private_dir_ = dir;
        path = dir + "/" + kSocketName;
    }
    sockaddr_un address;
    if (!make_address(path, address, error)) return std::nullopt;
    // A directory made a moment ago holds nothing to clear, so only a requested path is checked.
    if (s.private_dir_.empty() && !clear_path(path, address, error)) return std::nullopt;

    s.fd_ = UniqueFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!s.fd_) {
        error = why("socket", errno);
        return std::nullopt;
    }
    // Only this user may connect. The mask is the process's, so this runs before any thread.
    const mode_t old_mask = ::umask(0177);
    // With mask 0177 the file gets 0777 & ~0177 = 0600. Connecting needs write permission on it,
    // which leaves the owner.
    const int bound = ::bind(s.fd_.get(), reinterpret_cast<const sockaddr*>(&address),
                             sizeof address);
    // Saved before later calls can overwrite errno, since the message is only built after the mask
    // is restored.
    const int bind_error = errno;
    ::umask(old_mask);
    if (bound != 0) {
        error = why("cannot bind " + path, bind_error);
        return std::nullopt;
    }
    s.path_ = path;
    struct stat st {};
    // Device and inode tell this file from a later one of the same name. They are noted before
    // listen, so that a failure there removes the file too.
    if (::lstat(path.c_str(), &st) == 0) {
        s.device_ = st.st_dev;
        s.inode_ = st.st_ino;
        s.owns_path_ = true;
    }
    if (::listen(s.fd_.get(), kBacklog) != 0) {
        error = why("cannot listen at " + path, errno);
        return std::nullopt;
    }
    return std::optional<ListeningSocket>(std::move(s));
}

// The source gives up owns_path_ and private_dir_, so its destructor leaves the file and the
// directory alone.
ListeningSocket::ListeningSocket(ListeningSocket&& other) noexcept
    : fd_(std::move(other.fd_)),
      path_(std::move(other.path_)),
      private_dir_(std::exchange(other.private_dir_, {})),
      device_(other.device_),
      inode_(other.inode_),
      owns_path_(std::exchange(other.owns_path_, false)) {}

ListeningSocket::~ListeningSocket() {
    // The socket is closed before its file is removed. The rmdir at the end succeeds only on an
    // empty directory, so anything else put there survives.
    fd_.reset();
    if (owns_path_) {
        // Someone may have put something else there meanwhile; that stays.
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == device_ &&
            st.st_ino == inode_) {
            ::unlink(path_.c_str());
        }
    }
    if (!private_dir_.empty()) ::rmdir(private_dir_.c_str());
}

}  // namespace ombrix::gaugesim
