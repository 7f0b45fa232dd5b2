// What the end-to-end tests share: scratch folders, the real programs started with an argument
// vector and an environment of their own, gaugesim running as a process, and byte-exact golden
// trees.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "golden_tree.h"

namespace end_to_end_test {

namespace fs = std::filesystem;

// Bound for every wait on a program: far beyond any correct run, so that only a fault hits it.
inline constexpr std::chrono::seconds kBound{60};

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name = "end-to-end-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Changes to a started program's environment: a value sets the variable, no value removes it.
using Environment = std::map<std::string, std::optional<std::string>>;

struct ProgramRun {
    int exit_status = -1000;  // sign-extended low 8 bits (exit(-1) gives -1); -1000: no exit
    std::string out;
    std::string err;
};

// One started program; its standard output and error are collected while it runs.
class ChildProcess {
public:
    ChildProcess(const fs::path& program, const std::vector<std::string>& args,
                 const Environment& environment = {}, const fs::path& working_folder = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits until standard output holds `text`; false when the program ends or `bound` passes
    // first.
    bool WaitForOutput(const std::string& text,
                       std::chrono::milliseconds bound = std::chrono::milliseconds(kBound));
    bool WaitForError(const std::string& text);
    // Waits until standard output holds `text` `times` times (or more).
    bool WaitForOutputCount(const std::string& text, size_t times);
    std::string Output();
    std::string Error();
    void Signal(int signal_number);
    // Waits for the end (bounded: the program is killed after kBound, and the test fails).
    ProgramRun Wait();

private:
    void Collect(int out_fd, int err_fd);
    bool WaitFor(const std::string& text, bool error_stream, std::chrono::milliseconds bound,
                 size_t times = 1);

    pid_t pid_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_;    // guarded by mutex_
    std::string err_;    // guarded by mutex_
    bool ended_ = false; // both streams closed; guarded by mutex_
    std::optional<ProgramRun> result_;
};

ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& args,
                      const Environment& environment = {}, const fs::path& working_folder = {});

// gaugesim with these --gauge options, listening in a private folder of its own until the
// object goes (SIGTERM, then a bounded wait).
class SimulatorProcess {
public:
    SimulatorProcess(const fs::path& program, const std::vector<std::string>& gauge_options,
                     bool verbose = false);
    ~SimulatorProcess();
    const std::string& socket_path() const { return socket_path_; }
    // The environment that sends a host to this simulator.
    Environment HostEnvironment() const;
    ChildProcess& process() { return process_; }
    // Stops it: its exit status.
    int Stop();

private:
    ChildProcess process_;
    std::string socket_path_;
    bool stopped_ = false;
};

using test_support::ExpectTreeMatchesGolden;
using test_support::ReadBytes;
using test_support::ReadTree;
using test_support::WriteBytes;

// The adhesion folder is named for the local time of the conversion, and its header carries the
// same time: both become YYYYMMDD_HHMMSS / YYYY-MM-DD HH:MM:SS so the tree can be compared.
// Fails the test when `folder` does not have that shape.
void MaskConversionTime(const fs::path& folder);

}  // namespace end_to_end_test
