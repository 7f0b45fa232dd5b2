/*
 * Finds a free name by trying the move itself under each numbered name in turn, with no separate
 * check whether the name exists.
 */
#include "inspection/results/free_name.h"

#include "platform/move.h"
#include "platform/text.h"

namespace ombrix::inspection {

std::string NumberedName(std::string_view stem, int n, std::string_view extension) {
    std::string name(stem);
    // The first name has no number: "report" and ".html" give "report.html" for 1 and
    // "report-3.html" for 3.
    if (n != 1) name += "-" + std::to_string(n);
    name += extension;
    return name;
}

FreeNameMove MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& folder,
                            std::string_view stem, std::string_view extension, int attempts) {
    FreeNameMove outcome;
    for (int n = 1; n <= attempts; ++n) {
        const std::filesystem::path target =
            folder / platform::path_from_utf8(NumberedName(stem, n, extension));
        std::error_code error;
        if (platform::move_without_replacing(from, target, error)) {
            outcome.moved_to = target;
            return outcome;
        }
        // A folder moved onto a folder that holds something fails with directory_not_empty.
        if (error != std::errc::file_exists && error != std::errc::directory_not_empty) {
            // Only a taken name leads on to the next number; another error ends the search at
            // once.
            outcome.failed_at = target;
            outcome.error = error;
            return outcome;
        }
    }
    // Reached with neither a target nor an error set, also when `attempts` is below 1.
    return outcome;
}

}  // namespace ombrix::inspection
