/*
 * Starts a program with its standard input and output joined to two pipes, and hands the test the
 * opposite ends.
 */
#include "piped_child.h"

#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

PipedChild SpawnPipedChild(const std::vector<std::string>& argv) {
    PipedChild child;
    int in[2], out[2];
    if (pipe(in) != 0) return child;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return child;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // If the child kept the write end of its own input, closing to_child would never show it an
    // end of file.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    if (posix_spawn(&child.pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) {
        child.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies; an open out[1] here would keep from_child from ever reaching
    // end of file.
    close(in[0]);
    close(out[1]);
    child.to_child = in[1];
    child.from_child = out[0];
    return child;
}

}  // namespace test_support
