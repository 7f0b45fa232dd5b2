// A saved file as it is: its whole bytes, and which kind of download it holds.
#pragma once

#include <filesystem>
#include <string>

namespace ombrix::inspection {

// The whole of the file at `path`, byte for byte. False, with the reason ("cannot be opened",
// "cannot be read"), when it cannot be had.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, std::string& reason);

// Whether a file is a download document rather than an adhesion data file: its first character
// other than white space (or a UTF-8 byte-order mark) is '<'.
bool LooksLikeDocument(const std::filesystem::path& input);

}  // namespace ombrix::inspection
