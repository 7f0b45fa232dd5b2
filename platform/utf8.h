// UTF-8 decoding shared by both platforms.
#pragma once

#include <string>
#include <string_view>

namespace ombrix::platform {

// Decodes the code point at text[pos] and advances pos past it. On a malformed sequence it
// advances by one byte and returns false.
bool next_code_point(std::string_view text, size_t& pos, char32_t& out);

// One byte per character, characters beyond U+00FF and malformed bytes as '?'.
std::string latin1_from_utf8(std::string_view utf8);

// UTF-16, as a gauge's serial-number string comes; malformed bytes as U+FFFD.
std::u16string utf16_from_utf8(std::string_view utf8);

// And back: a serial-number string as text. A lone half of a surrogate pair becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view utf16);

}  // namespace ombrix::platform
