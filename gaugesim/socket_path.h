// The simulator's listening socket and the file it lives at.
//
// A given path is never allowed to replace anything but a socket of the same user that nobody
// listens at any more (one that an earlier simulator left behind); without a path the socket goes
// into a new private directory under the temporary folder. On destruction the socket file is
// removed, but only while it is still the one this object created, and so is the private
// directory.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "gaugesim/unique_fd.h"

namespace ombrix::gaugesim {

class ListeningSocket {
public:
    // Binds a SOCK_SEQPACKET socket at `path` (empty: in a private directory, mode 0700, under
    // $TMPDIR or /tmp) and listens. No value, and `error` says why, when the path is taken, too
    // long, or the socket cannot be made.
    static std::optional<ListeningSocket> open(const std::string& path, std::string& error);

    ListeningSocket(ListeningSocket&& other) noexcept;
    ListeningSocket& operator=(ListeningSocket&&) = delete;
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    ~ListeningSocket();

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

private:
    ListeningSocket() = default;

    UniqueFd fd_;
    std::string path_;
    std::string private_dir_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool owns_path_ = false;
};

}  // namespace ombrix::gaugesim
