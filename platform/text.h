// Text encodings at the edges of the system.
//
// "Narrow text" is the process's own byte encoding: UTF-8 on POSIX, the ANSI code page on Windows.
// Gauges send narrow text, the XML parser works in UTF-8, and folderize stores one byte per
// character; these conversions are the only places where the encodings meet.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Narrow text to UTF-8 and back. Identity on POSIX. Characters that the ANSI code page cannot
// hold become '?' on the way out.
std::string utf8_from_narrow(std::string_view narrow);
std::string narrow_from_utf8(std::string_view utf8);

// One byte per character: U+0000..U+00FF become the byte of the same value, every character
// beyond U+00FF (and every byte sequence that does not decode) becomes '?'.
std::string latin1_from_narrow(std::string_view narrow);

#ifdef _WIN32
std::string utf8_from_wide(std::wstring_view wide);
std::wstring wide_from_utf8(std::string_view utf8);
#endif

}  // namespace platform
