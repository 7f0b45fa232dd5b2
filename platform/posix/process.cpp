#include "platform/process.h"

#include <errno.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {

bool run_program(const std::vector<std::string>& argv, int& exit_status, std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program";
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        if (error) *error = argv[0] + ": " + strerror(rc);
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
        if (error) *error = argv[0] + ": did not exit normally";
        return false;
    }
    exit_status = static_cast<signed char>(WEXITSTATUS(status));
    return true;
}

}  // namespace platform
