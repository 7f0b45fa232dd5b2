#include "platform/process.h"

#include <errno.h>
#include <limits.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Starts `program` (`search`: looked up in PATH as execvp does) with `argv` and waits for it.
bool spawn_and_wait(const std::string& program, bool search, const std::vector<std::string>& argv,
                    int& exit_status, std::string* error) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int rc = search ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, args.data(), environ)
                          : posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        if (error) *error = program + ": " + strerror(rc);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            if (error) *error = std::string("waitpid: ") + strerror(errno);
            return false;
        }
    }
    if (!WIFEXITED(status)) {
        if (error) *error = program + ": did not exit normally";
        return false;
    }
    exit_status = static_cast<signed char>(WEXITSTATUS(status));
    return true;
}

// The folder of the running program, with a trailing separator; empty when the system does not
// tell.
std::string own_folder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

bool is_executable_file(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool run_program(const std::vector<std::string>& argv, int& exit_status, std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program";
        return false;
    }
    return spawn_and_wait(argv[0], false, argv, exit_status, error);
}

bool run_program_by_name(const std::vector<std::string>& argv, int& exit_status,
                         std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program";
        return false;
    }
    // A name with a separator is a path already, as for execvp.
    if (argv[0].find('/') == std::string::npos) {
        const std::string folder = own_folder();
        if (!folder.empty() && is_executable_file(folder + argv[0])) {
            return spawn_and_wait(folder + argv[0], false, argv, exit_status, error);
        }
    }
    return spawn_and_wait(argv[0], true, argv, exit_status, error);
}

}  // namespace platform
