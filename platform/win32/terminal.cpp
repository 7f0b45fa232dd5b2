#include <windows.h>

#include "platform/terminal.h"

namespace ombrix::platform {

namespace {
constexpr int kDefaultColumns = 80;
}

bool standard_error_is_terminal() {
    DWORD mode = 0;
    // Only a console has a console mode; files and pipes do not.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

int terminal_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return kDefaultColumns;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : kDefaultColumns;
}

}  // namespace ombrix::platform
