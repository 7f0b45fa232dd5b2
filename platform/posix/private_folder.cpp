#include "platform/posix/private_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace ombrix::platform::posix {

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) close(fd_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderHandle open_private_folder(const std::string& path, Missing missing) {
    if (path.empty()) return {};
    if (missing == Missing::Make && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // O_NOFOLLOW refuses a link in the folder's place; the owner and mode are those of what was
    // opened, so a folder swapped in after the check is never the one used.
    FolderHandle folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return {};
    struct stat st{};
    if (fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 0077) != 0) {
        return {};
    }
    return folder;
}

std::string private_folder(const std::string& path) {
    return open_private_folder(path) ? path : std::string();
}

}  // namespace ombrix::platform::posix
