/*
 * Counts a folder's direct entries; a folder that cannot be opened throws.
 */
#include "download_host.h"

namespace ombrix::testing {

size_t CountEntries(const char* dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

}  // namespace ombrix::testing
