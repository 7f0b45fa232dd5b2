/*
 * Sends standard output to standard error while the object lives. A saved_ of -1 means that
 * nothing was switched, and the destructor then leaves the stream alone.
 */
#include <io.h>

#include <cstdio>
#include <iostream>

#include "platform/output_redirect.h"

namespace platform {

StandardOutputToError::StandardOutputToError() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = _dup(_fileno(stdout));
    if (saved_ >= 0 && _dup2(_fileno(stderr), _fileno(stdout)) != 0) {
        _close(saved_);
        saved_ = -1;
    }
}

StandardOutputToError::~StandardOutputToError() {
    if (saved_ < 0) return;
    std::cout.flush();
    std::fflush(stdout);
    _dup2(saved_, _fileno(stdout));
    _close(saved_);
}

}  // namespace platform
