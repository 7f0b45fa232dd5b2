/*
 * Answers whether standard error is a terminal and how wide it is, with 80 columns when the width
 * cannot be read or is zero.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace ombrix::platform {

namespace {
constexpr int kDefaultColumns = 80;
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

int terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

}  // namespace ombrix::platform
