/*
 * Points standard output at the null device while the object lives, then puts the saved descriptor
 * back. Both buffers are flushed before each switch, so that text goes where it was meant to when
 * written.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

#include "platform/output_discard.h"

namespace platform {

StandardOutputDiscarded::StandardOutputDiscarded() {
    std::cout.flush();
    std::fflush(stdout);
    const int null_device = _open("NUL", _O_WRONLY);
    if (null_device < 0) return;
    saved_ = _dup(_fileno(stdout));
    if (saved_ >= 0 && _dup2(null_device, _fileno(stdout)) != 0) {
        _close(saved_);
        saved_ = -1;
    }
    _close(null_device);
}

StandardOutputDiscarded::~StandardOutputDiscarded() {
    if (saved_ < 0) return;
    std::cout.flush();
    std::fflush(stdout);
    _dup2(saved_, _fileno(stdout));
    _close(saved_);
}

}  // namespace platform
