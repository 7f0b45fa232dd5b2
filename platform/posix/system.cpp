#include "platform/system.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/private_folder.h"

namespace platform {

bool platform_version(PlatformVersion& out) {
    utsname name{};
    if (uname(&name) != 0) return false;
    unsigned major = 0, minor = 0;
    if (std::sscanf(name.release, "%u.%u", &major, &minor) != 2) return false;
    out.major = major;
    out.minor = minor;
    return true;
}

std::filesystem::path temporary_folder() {
    const char* tmp = getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    if (dir.back() != '/') dir += '/';
    return std::filesystem::path(dir);
}

std::filesystem::path user_temporary_folder() {
    const char* tmp = getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    // Without its trailing separators, so that a link in the folder's place is seen as one.
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (posix::open_private_folder(base, posix::Missing::Refuse)) {
        return std::filesystem::path(base + "/");
    }
    // A folder that others may write into (a sticky /tmp, a shared $TMPDIR): names there are
    // predictable and anybody may plant them, so the work goes into a folder of our own.
    const std::string dir = base + (base == "/" ? "" : "/") + "ombrix-" + std::to_string(geteuid());
    if (!posix::open_private_folder(dir)) return {};
    return std::filesystem::path(dir + "/");
}

}  // namespace platform
