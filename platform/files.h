// Writing files so that a failure never leaves half a file under the caller's name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` to a new file beside `path` and renames it over `path`. On any failure (the
// directory is not writable, the disk is full, ...) the temporary file is removed, `path` keeps
// whatever it held before, `error` (when given) says why, and the result is false. The temporary
// file is created exclusively and never through a symbolic link.
bool replace_file_contents(const std::filesystem::path& path, std::string_view bytes,
                           std::string* error = nullptr);

}  // namespace platform
