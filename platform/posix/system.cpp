#include "platform/system.h"

#include <stdlib.h>
#include <sys/utsname.h>

#include <cstdio>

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

}  // namespace platform
