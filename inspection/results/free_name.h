// Results are never put over something that exists: a name that is taken gets "-2", "-3", ...
// added before its extension (NAME.html, NAME-2.html, ...), up to a number of attempts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ombrix::inspection {

// The nth name of the row: `stem` + `extension` for n = 1, else `stem` + "-n" + `extension`.
std::string NumberedName(std::string_view stem, int n, std::string_view extension = {});

struct FreeNameMove {
    std::optional<std::filesystem::path> moved_to;  // where it went, when it moved
    // When it did not: the name whose move failed for another reason than being taken, and why;
    // no error when every name of the row was taken.
    std::filesystem::path failed_at;
    std::error_code error;
};

// Moves `from` to the first name of the row in `folder` that nothing holds, without ever
// replacing what is there (platform::move_without_replacing).
FreeNameMove MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& folder,
                            std::string_view stem, std::string_view extension, int attempts);

}  // namespace ombrix::inspection
