/*
 * Reads the monotonic clock as a millisecond counter and splits Unix seconds into UTC or local
 * calendar fields.
 */
#include "platform/clock.h"

#include <time.h>

namespace ombrix::platform {

uint32_t tick_count_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u +
                        static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Only the low 32 bits are kept, so the count wraps to 0 after 4294967296 ms, about 49.7 days.
    return static_cast<uint32_t>(ms);
}

bool utc_calendar_time(int64_t seconds, std::tm& out) {
    const time_t t = static_cast<time_t>(seconds);
    return gmtime_r(&t, &out) != nullptr;
}

std::tm local_calendar_time(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

std::tm local_calendar_time_now() { return local_calendar_time(time(nullptr)); }

}  // namespace ombrix::platform
