// Facts about the running system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

// The folder for this user's temporary files, ending with a separator: one that nobody else can
// write into. Windows: GetTempPath (the user's own). POSIX: $TMPDIR (else /tmp) when it is private
// (a directory, not a link to one, that belongs to us and that nobody else may enter); otherwise
// its subfolder ombrix-<uid>/, made with mode 0700 when missing and used only when it is private
// in the same way. Empty when there is no such folder.
std::filesystem::path user_temporary_folder();

// A new folder of this run's own in the folder for temporary files, named `prefix` and a random
// part, that nobody else may enter (POSIX: mkdtemp, mode 0700; Windows: the user's own temporary
// folder). Empty, with the reason in `error`, when none can be made. The caller removes it.
std::filesystem::path make_private_folder(std::string_view prefix, std::string* error = nullptr);

// The paper size of the user's locale, where the system tells it (POSIX: LC_PAPER of the
// environment's locale; Windows: the user's locale's paper size).
enum class LocalePaper { Unknown, A4, Letter };
LocalePaper locale_paper();

}  // namespace platform
