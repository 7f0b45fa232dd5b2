#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

// How often a program run under limits is looked at: its end, the deadline, a stop.
constexpr auto kLookInterval = std::chrono::milliseconds(20);

// The attributes and file actions of one posix_spawn, released with their owner.
class SpawnSetup {
public:
    SpawnSetup() {
        attributes_ok_ = posix_spawnattr_init(&attributes_) == 0;
        actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup() {
        if (attributes_ok_) posix_spawnattr_destroy(&attributes_);
        if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool ok() const { return attributes_ok_ && actions_ok_; }
    posix_spawnattr_t* attributes() { return &attributes_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }

private:
    posix_spawnattr_t attributes_{};
    posix_spawn_file_actions_t actions_{};
    bool attributes_ok_ = false;
    bool actions_ok_ = false;
};

// A process group of our own: its own leader, default signal handling and no blocked signal,
// whatever this program does with its signals (an interrupt handler, a thread that blocks them);
// standard input from /dev/null, output and error into `output` or /dev/null.
bool PrepareGroup(SpawnSetup& setup, const std::filesystem::path& output, std::string& error) {
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, s);
    const std::string sink = output.empty() ? std::string("/dev/null") : output.string();
    const int rc[] = {
        posix_spawnattr_setflags(setup.attributes(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                         POSIX_SPAWN_SETSIGDEF),
        posix_spawnattr_setpgroup(setup.attributes(), 0),
        posix_spawnattr_setsigmask(setup.attributes(), &none),
        posix_spawnattr_setsigdefault(setup.attributes(), &defaults),
        posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        posix_spawn_file_actions_addopen(setup.actions(), STDOUT_FILENO, sink.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600),
        posix_spawn_file_actions_adddup2(setup.actions(), STDOUT_FILENO, STDERR_FILENO),
    };
    for (const int r : rc) {
        if (r != 0) {
            error = std::string("cannot prepare the program's start: ") + strerror(r);
            return false;
        }
    }
    return true;
}

// Kills the group `pid` leads (the program and whatever it started there) and reaps the program.
// The program is a zombie or still running until then, so its number cannot have been reused.
void KillGroupAndReap(pid_t pid) {
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

ProgramOutcome run_program_limited(const std::vector<std::string>& argv,
                                   const ProgramLimits& limits) {
    ProgramOutcome outcome;
    if (argv.empty() || argv[0].empty()) {
        outcome.error = "no program";
        return outcome;
    }
    SpawnSetup setup;
    if (!setup.ok()) {
        outcome.error = "cannot prepare the program's start";
        return outcome;
    }
    if (!PrepareGroup(setup, limits.output, outcome.error)) return outcome;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (const int rc = posix_spawn(&pid, argv[0].c_str(), setup.actions(), setup.attributes(),
                                   args.data(), environ);
        rc != 0) {
        outcome.error = argv[0] + ": " + strerror(rc);
        return outcome;
    }
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        // WNOWAIT leaves the ended program a zombie: its group can still be named safely.
        siginfo_t info{};
        const int rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) {
            KillGroupAndReap(pid);
            outcome.end = ProgramEnd::Crashed;
            outcome.error = std::string("waitid: ") + strerror(errno);
            return outcome;
        }
        if (info.si_pid == pid) {
            // What it started and left behind goes with it.
            KillGroupAndReap(pid);
            if (info.si_code == CLD_EXITED) {
                outcome.end = ProgramEnd::Exited;
                outcome.exit_status = static_cast<signed char>(info.si_status);
            } else {
                outcome.end = ProgramEnd::Crashed;
                outcome.exit_status = info.si_status;
                outcome.error = "signal " + std::to_string(info.si_status) + " (" +
                                strsignal(info.si_status) + ")";
            }
            return outcome;
        }
        if (const ProgramEnd reached = limits.reached(started); reached != ProgramEnd::Exited) {
            KillGroupAndReap(pid);
            outcome.end = reached;
            return outcome;
        }
        std::this_thread::sleep_for(kLookInterval);
    }
}

std::filesystem::path find_program_in_path(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) {
        return is_executable_file(name) ? std::filesystem::path(name) : std::filesystem::path();
    }
    const char* path = getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t colon = folders.find(':', start);
        std::string folder = folders.substr(start, colon - start);
        // An empty entry is the current folder, as for execvp.
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        if (is_executable_file(candidate)) return candidate;
        if (colon == std::string::npos) return {};
        start = colon + 1;
    }
}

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
