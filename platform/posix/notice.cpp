/*
 * Writes the text and a newline to stderr, flushing at once.
 */
#include "platform/notice.h"

#include <cstdio>

namespace ombrix::platform {

void show_platform_notice(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace ombrix::platform
