// Starting a program and waiting for it, without any shell in between.
#pragma once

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

}  // namespace platform
