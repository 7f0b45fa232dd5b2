#include "platform/system.h"

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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

std::filesystem::path make_private_folder(std::string_view prefix, std::string* error) {
    std::string pattern = temporary_folder().string() + std::string(prefix) + "XXXXXX";
    if (!mkdtemp(pattern.data())) {
        if (error) *error = "cannot make a folder in " + temporary_folder().string() + ": " + strerror(errno);
        return {};
    }
    return std::filesystem::path(pattern);
}

LocalePaper locale_paper() {
#if defined(__GLIBC__) && defined(LC_PAPER_MASK)
    // A locale object of its own: the process's locale (setlocale) is left as it is.
    const locale_t locale = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale) return LocalePaper::Unknown;
    // glibc gives these two numbers (millimetres) in the place of a text pointer: a union of the
    // pointer and an unsigned int, the number at its start.
    const auto number = [locale](nl_item item) {
        const char* slot = nl_langinfo_l(item, locale);
        unsigned int value = 0;
        std::memcpy(&value, &slot, sizeof value);
        return value;
    };
    const unsigned int width = number(_NL_PAPER_WIDTH);
    const unsigned int height = number(_NL_PAPER_HEIGHT);
    freelocale(locale);
    if (width == 216 && height == 279) return LocalePaper::Letter;
    if (width == 210 && height == 297) return LocalePaper::A4;
#endif
    return LocalePaper::Unknown;
}

}  // namespace platform
