// What this process holds, read from /proc/self: threads, open descriptors, resident memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reliability {

struct ProcessResources {
    std::size_t threads = 0;
    std::size_t descriptors = 0;
    std::uint64_t rss_kib = 0;
};

ProcessResources current_resources();

}  // namespace reliability
