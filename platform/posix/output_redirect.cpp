/*
 * Sends standard output to standard error while the object lives.
 */
#include "platform/output_redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace platform {

StandardOutputToError::StandardOutputToError() {
    // Earlier text must leave the buffers before the switch.
    std::cout.flush();
    std::fflush(stdout);
    saved_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        // Without a switch, the destructor has nothing to restore.
        close(saved_);
        saved_ = -1;
    }
}

StandardOutputToError::~StandardOutputToError() {
    if (saved_ < 0) return;
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}

}  // namespace platform
