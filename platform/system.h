// Facts about the running system.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

struct PlatformVersion {
    enum class Family { Windows, Posix } family = Family::Posix;
    unsigned major = 0;
    unsigned minor = 0;
};
// The operating system's version (Windows: GetVersionEx; POSIX: the kernel release). False when
// the platform does not tell.
bool platform_version(PlatformVersion& out);

// The folder for temporary files, ending with a separator (Windows: GetTempPath; POSIX: $TMPDIR,
// else /tmp).
std::filesystem::path temporary_folder();

}  // namespace platform
