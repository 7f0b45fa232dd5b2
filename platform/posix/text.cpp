/*
 * Narrow text is taken to be UTF-8 here, so conversions between the two copy the bytes unchecked
 * and arguments pass unchanged; only the Latin-1 one converts.
 */
#include "platform/text.h"

#include "platform/utf8.h"

namespace ombrix::platform {

std::string utf8_from_narrow(std::string_view narrow) { return std::string(narrow); }
std::string narrow_from_utf8(std::string_view utf8) { return std::string(utf8); }
std::string latin1_from_narrow(std::string_view narrow) { return latin1_from_utf8(narrow); }

}  // namespace ombrix::platform

namespace ombrix::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace ombrix::platform
