/*
 * Runs real programs as child processes for the tests and gathers what they print. ChildProcess
 * spawns a program with both output streams on pipes, and a reader thread appends the bytes to two
 * strings under a mutex, waking whoever waits for a text or for the end. RunProgram is the
 * one-shot form, while SimulatorProcess keeps its child running, learns the socket path from the
 * child's first output and hands it to other programs through their environment. A child's result
 * is kept once it has been reaped, so waiting or stopping twice is harmless.
 */
#include "end_to_end_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

extern char** environ;

namespace end_to_end_test {

ScratchFolder::ScratchFolder(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / (name + ".XXXXXX")).string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and afterwards `pattern`
    // holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp: " + std::string(strerror(errno)));
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {

// Starts from this process's own environment and applies the changes on top; the map leaves one
// entry per name. An entry is split at its first '=', so "A=b=c" is the variable A with the value
// "b=c".
std::vector<std::string> EnvironmentFor(const Environment& changes) {
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : variables) out.push_back(name + "=" + value);
    return out;
}

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& args,
                           const Environment& environment, const fs::path& working_folder) {
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once argv_text is complete: growing the vector later could move the
    // strings and leave argv dangling. The same holds for env_text and envp.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = EnvironmentFor(environment);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the pipe ends out of other programs started meanwhile, where a stray
    // write end would hold back the end of the stream. The dup2 copies on descriptors 1 and 2 do
    // not carry the flag, so the child keeps those.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return;
    }
    FileActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!working_folder.empty()) {
        posix_spawn_file_actions_addchdir_np(actions.get(), working_folder.c_str());
    }
    const int rc = posix_spawn(&pid_, argv[0], actions.get(), nullptr, argv.data(), envp.data());
    // The parent must drop its write ends, or the reader would never see the end of either stream
    // and Wait() would run into its bound.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        // started() goes by pid_, which has no dependable value after a failed spawn.
        pid_ = -1;
        close(out_pipe[0]);
        close(err_pipe[0]);
        ADD_FAILURE() << "cannot start " << program << ": " << strerror(rc);
        return;
    }
    reader_ = std::thread([this, out = out_pipe[0], err = err_pipe[0]] { Collect(out, err); });
}

// A child nobody waited for is killed and reaped here. Wait() also joins reader_, which must not
// be destroyed while joinable.
ChildProcess::~ChildProcess() {
    if (started() && !result_) {
        Signal(SIGKILL);
        Wait();
    }
}

// Reads both pipes from one loop, so a child that fills one of them is not blocked while the other
// is silent. Owns both descriptors and closes them.
void ChildProcess::Collect(int out_fd, int err_fd) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_streams = 2;
    char buffer[4096];
    while (open_streams > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up without data makes read return
            // 0, which closes the stream below.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open_streams;
                continue;
            }
            std::lock_guard lock(mutex_);
            (i == 0 ? out_ : err_).append(buffer, static_cast<size_t>(n));
            changed_.notify_all();
        }
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }
    // Set after the last append, so a waiter that sees ended_ also sees the complete text.
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

namespace {

// Overlapping matches count, as the search resumes one character on: "aa" occurs twice in "aaa".
size_t Occurrences(const std::string& stream, const std::string& text) {
    size_t n = 0;
    for (size_t at = stream.find(text); at != std::string::npos; at = stream.find(text, at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

// Searches everything collected since the start, so text printed before the call counts too. The
// check is repeated after the wait because that also finishes when the program ends without having
// printed the text.
bool ChildProcess::WaitFor(const std::string& text, bool error_stream,
                           std::chrono::milliseconds bound, size_t times) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] {
        const std::string& stream = error_stream ? err_ : out_;
        return Occurrences(stream, text) >= times || ended_;
    }) && Occurrences(error_stream ? err_ : out_, text) >= times;
}

bool ChildProcess::WaitForOutputCount(const std::string& text, size_t times) {
    return WaitFor(text, false, kBound, times);
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds bound) {
    return WaitFor(text, false, bound);
}
bool ChildProcess::WaitForError(const std::string& text) { return WaitFor(text, true, kBound); }

std::string ChildProcess::Output() {
    std::lock_guard lock(mutex_);
    return out_;
}

std::string ChildProcess::Error() {
    std::lock_guard lock(mutex_);
    return err_;
}

void ChildProcess::Signal(int signal_number) {
    // Once the child is reaped its pid may belong to another process, so nothing is sent after
    // that.
    if (started() && !result_) kill(pid_, signal_number);
}

ProgramRun ChildProcess::Wait() {
    if (result_) return *result_;
    ProgramRun run;
    if (!started()) return run;
    {
        // This scope releases the mutex before the join below: Collect needs it to finish, and
        // Output() and Error() lock it again.
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kBound, [&] { return ended_; })) {
            ADD_FAILURE() << "program " << pid_ << " did not end within the bound; killed";
            kill(pid_, SIGKILL);
        }
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    if (reader_.joinable()) reader_.join();
    // The cast restores negative codes: exit(-1) arrives as 255 and becomes -1. A child ended by a
    // signal keeps the -1000 default.
    if (WIFEXITED(status)) run.exit_status = static_cast<signed char>(WEXITSTATUS(status));
    run.out = Output();
    run.err = Error();
    result_ = run;
    return run;
}

ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& args,
                      const Environment& environment, const fs::path& working_folder) {
    ChildProcess child(program, args, environment, working_folder);
    return child.Wait();
}

namespace {

// Two options "a" and "b" with verbose give: --verbose --gauge a --gauge b.
std::vector<std::string> SimulatorArguments(const std::vector<std::string>& gauge_options,
                                            bool verbose) {
    std::vector<std::string> args;
    if (verbose) args.push_back("--verbose");
    for (const std::string& option : gauge_options) {
        args.push_back("--gauge");
        args.push_back(option);
    }
    return args;
}

}  // namespace

SimulatorProcess::SimulatorProcess(const fs::path& program,
                                   const std::vector<std::string>& gauge_options, bool verbose)
    : process_(program, SimulatorArguments(gauge_options, verbose)) {
    static constexpr std::string_view kListening = "listening on ";
    // gaugesim writes its socket's line and one line per gauge at once: once the last gauge's is
    // there, every gauge is being served.
    const std::string last_line = gauge_options.empty()
                                      ? std::string(kListening)
                                      : "gauge " + std::to_string(gauge_options.size() - 1) + ":";
    // With three gauges this waits for "gauge 2:", as they are numbered from 0.
    if (!process_.WaitForOutput(last_line)) {
        ADD_FAILURE() << "gaugesim did not start: " << process_.Error();
        return;
    }
    const std::string out = process_.Output();
    const size_t start = out.find(kListening);
    const size_t end = out.find('\n', start);
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "gaugesim said: " << out;
        return;
    }
    socket_path_ = out.substr(start + kListening.size(), end - start - kListening.size());
}

SimulatorProcess::~SimulatorProcess() { Stop(); }

Environment SimulatorProcess::HostEnvironment() const {
    return {{"OMBRIX_SIMULATOR", socket_path_}};
}

// SIGTERM goes out on the first call only; later calls, the destructor's included, return the
// stored status.
int SimulatorProcess::Stop() {
    if (!stopped_) {
        stopped_ = true;
        process_.Signal(SIGTERM);
    }
    return process_.Wait().exit_status;
}

// Turns B12345_1234-56_20250102_030405 into B12345_1234-56_YYYYMMDD_HHMMSS. Both shapes are
// checked before anything is written, and a failed ASSERT returns from this function only, so the
// caller runs on.
void MaskConversionTime(const fs::path& folder) {
    static const std::regex kFolder(R"(^(B\d{5}_[-0-9]{7}_)\d{8}_\d{6}$)");
    static const std::regex kTimestamp(R"(timestamp:\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\r\n)");
    const std::string name = folder.filename().string();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match, kFolder)) << name;
    const fs::path header = folder / "header.txt";
    const std::string bytes = ReadBytes(header);
    ASSERT_TRUE(std::regex_search(bytes, kTimestamp)) << test_support::Visible(bytes);
    WriteBytes(header, std::regex_replace(bytes, kTimestamp, "timestamp:YYYY-MM-DD HH:MM:SS\r\n",
                                          std::regex_constants::format_first_only));
    // Renaming comes last because `header` lies under the old name; afterwards `folder` no longer
    // exists.
    fs::rename(folder, folder.parent_path() / (match[1].str() + "YYYYMMDD_HHMMSS"));
}

}  // namespace end_to_end_test
