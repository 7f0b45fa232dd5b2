/*
 * Serves the clock calls from the Windows tick counter and the C runtime's 64-bit time functions.
 */
#include "platform/clock.h"

#include <windows.h>

#include <time.h>

namespace ombrix::platform {

// Wraps to 0 after about 49.7 days of uptime.
uint32_t tick_count_ms() { return GetTickCount(); }

bool utc_calendar_time(int64_t seconds, std::tm& out) {
    const __time64_t t = seconds;
    return _gmtime64_s(&out, &t) == 0;
}

std::tm local_calendar_time(int64_t seconds) {
    const __time64_t t = seconds;
    std::tm out{};
    _localtime64_s(&out, &t);
    return out;
}

std::tm local_calendar_time_now() { return local_calendar_time(_time64(nullptr)); }

}  // namespace ombrix::platform
