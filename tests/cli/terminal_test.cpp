// Progress on a terminal: ombrix's standard error on a pseudo-terminal, a download that the
// simulated gauge slows down once (a lost packet it sends again after a second), progress reports
// after every chunk. The line is redrawn in place with a bar and a percentage, and cleared for the
// summary at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include "ombrix_support.h"

extern char** environ;

namespace ombrix_test {
namespace {

struct TerminalRun {
    int exit_status = -1000;
    std::string terminal;  // what the program wrote on the terminal (standard error)
};

// Runs ombrix with standard error on a pseudo-terminal of 100 columns and collects what it writes
// there until it ends (bounded by end_to_end_test::kBound).
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const Environment& environment,
                          const fs::path& working_folder) {
    TerminalRun result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        if (master >= 0) close(master);
        return result;
    }
    const std::string slave = ptsname(master);
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 24;
    ioctl(master, TIOCSWINSZ, &size);

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!environment.count(name)) env_text.push_back(entry);
    }
    for (const auto& [name, value] : environment) {
        if (value) env_text.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{kOmbrix.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, slave.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start ombrix: " << strerror(rc);
        close(master);
        return result;
    }
    // Once the program has ended and nobody holds the terminal any more, reading it fails.
    const auto deadline = std::chrono::steady_clock::now() + end_to_end_test::kBound;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ADD_FAILURE() << "ombrix did not end within the bound; killed";
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        result.terminal.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    return result;
}

TEST(OmbrixTerminal, ProgressIsOneLineRedrawnWithABarAndClearedForTheSummary) {
    // Packet 40 of the session is a chunk of the answer (after the 4 packets of the handshake
    // answer, the start, and a progress report after every chunk); lost once, it comes again a
    // second later.
    end_to_end_test::SimulatorProcess simulator(
        kGaugesim,
        {"pid=17,sn=1001,handshake=yes,progress=1,ack-timeout=1000,fault=drop:40,memory=" +
         kSamples + "/thickness_download.xml"});
    OmbrixFolders folders;
    const TerminalRun run = RunOnTerminal({"download", "--out", folders.out().string()},
                                          folders.For(&simulator), folders.work());
    EXPECT_EQ(run.exit_status, 0) << run.terminal;
    // Redrawn lines begin with a carriage return; none of them ends a line.
    EXPECT_TRUE(
        std::regex_search(run.terminal, std::regex(R"(\r\[#*-*\] +[0-9]+%  [0-9.]+ (B|KiB))")))
        << run.terminal;
    const size_t summary = run.terminal.rfind("downloaded thickness gauge 1001: ");
    ASSERT_NE(summary, std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.find('\n'), run.terminal.size() - 1) << run.terminal;
    // Before the summary the line was blanked and the cursor put back.
    EXPECT_TRUE(std::regex_search(run.terminal.substr(0, summary), std::regex("\r +\r$")))
        << run.terminal;
}

}  // namespace
}  // namespace ombrix_test
