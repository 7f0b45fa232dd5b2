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
    if (tmp && *tmp) return temporary_folder();
    const std::string dir = posix::private_folder("/tmp/ombrix-" + std::to_string(geteuid()));
    if (dir.empty()) return {};
    return std::filesystem::path(dir + "/");
}

}  // namespace platform
