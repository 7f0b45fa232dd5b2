/*
 * Passes text through std::u8string both ways, because a path built from plain char would use the
 * platform's native narrow encoding.
 */
#include <string>

#include "platform/text.h"

namespace ombrix::platform {

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_from_path(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace ombrix::platform
