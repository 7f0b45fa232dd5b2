// Test helper for argument quoting: writes every argument after the first, as the program's own
// command line gives it back (CommandLineToArgvW on Windows), into the file named by the first,
// each followed by a NUL byte, and exits with their number.
#include <fstream>

#include "platform/text.h"

int main(int argc, char** argv) {
    const auto arguments = ombrix::platform::utf8_arguments(argc, argv);
    if (arguments.size() < 2) return -1;
    std::ofstream out(ombrix::platform::path_from_utf8(arguments[1]), std::ios::binary);
    for (size_t i = 2; i < arguments.size(); ++i) out << arguments[i] << '\0';
    out.close();
    return out ? static_cast<int>(arguments.size() - 2) : -2;
}
