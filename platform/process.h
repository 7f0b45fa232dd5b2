// Starting a program and waiting for it, without any shell in between.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Runs the program `argv[0]` (a path; no search) with the arguments `argv`, all UTF-8, waits for
// it and stores its exit status (on POSIX: the low 8 bits, sign-extended, so that a program that
// exits with -1 gives -1). False, with the reason in `error`, when it could not be started or did
// not end normally.
bool run_program(const std::vector<std::string>& argv, int& exit_status, std::string* error = nullptr);

// As run_program, but `argv[0]` is a program name, found as the platform finds programs: on
// Windows by CreateProcess's search (the running program's folder first); on POSIX in the same
// order, the folder of the running program first, then PATH. The child gets the name as its
// argv[0].
bool run_program_by_name(const std::vector<std::string>& argv, int& exit_status,
                         std::string* error = nullptr);

// How a program run under limits ended.
enum class ProgramEnd {
    Exited,      // by itself, with `exit_status`
    Crashed,     // killed by a signal it did not ask for (POSIX), or ended by an exception
                 // (Windows: a status of 0xC0000000 and above)
    TimedOut,    // the deadline passed: it was killed
    Stopped,     // `stop` said so: it was killed
    NotStarted,  // see `error`
};

// What a program run under limits may do.
struct ProgramLimits {
    // Milliseconds from its start until it is killed; 0: no limit.
    uint32_t deadline_ms = 0;
    // Asked every few tens of milliseconds while the program runs; true kills it (a cancel).
    std::function<bool()> stop;
    // Its standard output and standard error go to this file, made anew; empty: discarded. Its
    // standard input reads nothing.
    std::filesystem::path output;

    // Whether a program started at `started` is to be killed now, and why (TimedOut, Stopped);
    // Exited while it may go on.
    ProgramEnd reached(std::chrono::steady_clock::time_point started) const;
};

struct ProgramOutcome {
    ProgramEnd end = ProgramEnd::NotStarted;
    int exit_status = 0;  // Exited: as run_program gives it; Crashed: the signal or the status
    std::string error;    // NotStarted: why; Crashed: how ("signal 11 (Segmentation fault)")
};

// Runs the program `argv[0]` (a path; no search) with `argv`, all UTF-8, within `limits`. The
// program runs apart from this one's terminal signals (POSIX: a process group of its own;
// Windows: a job object), and when it ends, however it ends, everything it started and left
// running in that group or job is killed too: a browser's helper processes never outlive it.
ProgramOutcome run_program_limited(const std::vector<std::string>& argv, const ProgramLimits& limits);

// The program `name` as the shell would find it in PATH (POSIX) or as a name with ".exe" in the
// folders of PATH (Windows); a name with a separator is taken as a path. Empty when there is no
// such executable file.
std::filesystem::path find_program_in_path(const std::string& name);

}  // namespace platform
