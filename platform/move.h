// Putting a finished file or folder in its place under a name that must not be taken over.
#pragma once

#include <filesystem>
#include <system_error>

namespace ombrix::platform {

// Renames `from` to `to` (both in one file system) unless something already exists at `to`, which
// is then left as it is and `error` is file_exists. The test and the rename are one step where the
// platform allows it (Linux renameat2 with RENAME_NOREPLACE, Windows MoveFileEx), so that two
// programs finishing at once cannot replace each other's result.
bool move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::error_code& error);

}  // namespace ombrix::platform
