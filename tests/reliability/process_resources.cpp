/*
 * Counts directory entries and scans status text under /proc/self; a source that cannot be opened
 * yields zero instead of an error.
 */
#include "process_resources.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace reliability {

namespace {

std::size_t entries(const char* folder) {
    std::size_t n = 0;
    std::error_code ec;
    // A failed open or step sets `ec` instead of throwing, and the count so far stands.
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return n;
}

std::uint64_t resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // From "VmRSS:   5120 kB" stoull skips the blanks and stops at the unit, giving 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6));
    }
    return 0;
}

}  // namespace

ProcessResources current_resources() {
    ProcessResources r;
    r.threads = entries("/proc/self/task");
    // The iterator's own descriptor is among those listed, as it is every time.
    r.descriptors = entries("/proc/self/fd");
    r.rss_kib = resident_kib();
    return r;
}

}  // namespace reliability
