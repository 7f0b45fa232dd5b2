/*
 * Points descriptor 1 at /dev/null for the object's lifetime, then restores it.
 */
#include "platform/output_discard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace platform {

StandardOutputDiscarded::StandardOutputDiscarded() {
    std::cout.flush();
    std::fflush(stdout);
    const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // On failure saved_ stays negative and output goes on as before.
    if (null_device < 0) return;
    saved_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0 && dup2(null_device, STDOUT_FILENO) < 0) {
        close(saved_);
        saved_ = -1;
    }
    close(null_device);
}

StandardOutputDiscarded::~StandardOutputDiscarded() {
    if (saved_ < 0) return;
    // Text still buffered must go to /dev/null before the old output returns.
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}

}  // namespace platform
