// Text encodings at the edges of the system.
//
// "Narrow text" is the process's own byte encoding: UTF-8 on POSIX, the ANSI code page on Windows.
// Gauges send narrow text, the XML parser works in UTF-8, and folderize stores one byte per
// character; these conversions are the only places where the encodings meet.
#pragma once

#include <filesystem>
#include <string>
#include <vector>
#include <string_view>

namespace ombrix::platform {

// Narrow text to UTF-8 and back. Identity on POSIX. Characters that the ANSI code page cannot
// hold become '?' on the way out.
std::string utf8_from_narrow(std::string_view narrow);
std::string narrow_from_utf8(std::string_view utf8);

// One byte per character: U+0000..U+00FF become the byte of the same value, every character
// beyond U+00FF (and every byte sequence that does not decode) becomes '?'.
std::string latin1_from_narrow(std::string_view narrow);

// File system paths from and to UTF-8 text, so that programs can keep every text in UTF-8 and
// still reach any file name the platform allows.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_from_path(const std::filesystem::path& path);

// The program's command-line arguments in UTF-8 (on Windows taken from the wide command line, so
// that no character is lost to the ANSI code page). Element 0 is the program name.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace ombrix::platform
