// A helper program started by a test with its standard input and output on pipes, so that the
// test can wait for what it says and end it by closing its input (POSIX).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

struct PipedChild {
    pid_t pid = -1;       // -1 when it could not be started
    int to_child = -1;    // the child's standard input
    int from_child = -1;  // the child's standard output
};

// Starts argv[0] (a path) with `argv`, the test's environment and both pipes, without a shell.
PipedChild SpawnPipedChild(const std::vector<std::string>& argv);

}  // namespace test_support
