// A folder of our own in a place that others may write into too (/tmp, a shared $TMPDIR).
#pragma once

#include <string>

namespace ombrix::platform::posix {

// An open folder; closed with its owner.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

enum class Missing { Make, Refuse };

// Opens the folder `path`, making it with mode 0700 first when it is missing (unless `missing`
// says otherwise), and gives it when it is a real directory (not a link to one) that belongs to
// the effective user and that nobody else may enter or change; an empty handle otherwise, so that
// nothing is ever written into a folder that somebody else prepared. The checks are made on the
// opened folder, not on its name.
FolderHandle open_private_folder(const std::string& path, Missing missing = Missing::Make);

// The same, for callers that go on by name: `path`, or empty.
std::string private_folder(const std::string& path);

}  // namespace ombrix::platform::posix
