// Time as the programs print it.
#pragma once

#include <cstdint>
#include <ctime>

namespace ombrix::platform {

// Milliseconds since the system started, from a monotonic clock, as the 32-bit count that the
// platform's tick counter gives (it wraps after 49.7 days).
uint32_t tick_count_ms();

// Calendar time of a number of seconds since 1970-01-01 00:00:00 UTC, in UTC whatever the time
// zone. False when the platform cannot represent it.
bool utc_calendar_time(int64_t seconds, std::tm& out);

// The current local date and time.
std::tm local_calendar_time_now();
// The local date and time of a number of seconds since 1970-01-01 00:00:00 UTC.
std::tm local_calendar_time(int64_t seconds);

}  // namespace ombrix::platform
