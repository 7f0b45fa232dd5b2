// Test helpers that differ by platform, for POSIX: the program is started with fork and execv, its
// standard output read through a pipe.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "folderize_test_support.h"

namespace folderize_test {

// False as well when the path exists already, since mkfifo never replaces a file.
bool MakeNamedPipe(const fs::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    // The old value is copied because setenv may invalidate what getenv returned. Programs started
    // within this scope inherit the zone.
    if (const char* old = ::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
}

// An unset TZ and an empty one mean different things, so each is restored as it was.
ScopedTimeZone::~ScopedTimeZone() {
    if (previous_) {
        ::setenv("TZ", previous_->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

ProgramRun RunFolderize(const std::vector<std::string>& arguments, const fs::path& working_folder) {
    ProgramRun run;
    // Everything the child needs is prepared before fork: after it, only exec-safe calls.
    std::vector<std::string> argv_text{FolderizeProgram().string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into argv_text, which must not change from here until execv.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string folder = working_folder.string();

    int pipe_fds[2];
    // Both ends close themselves at exec. The copy that dup2 makes lacks the flag, so the program
    // keeps its standard output.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // process.
        if (::chdir(folder.c_str()) != 0 || ::dup2(pipe_fds[1], STDOUT_FILENO) < 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    if (child < 0) {
        ::close(pipe_fds[0]);
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return run;
    }
    char buffer[4096];
    // Read to the end before waiting: a child blocked on a full pipe would never exit. The end
    // comes only because the parent closed its own write end.
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
            run.out.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal leaves exit_status at its initial value.
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

}  // namespace folderize_test
