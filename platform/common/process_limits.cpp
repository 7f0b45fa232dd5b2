/*
 * Checks the deadline before the stop callback, so TimedOut wins when both apply; Exited here
 * means no limit was reached.
 */
#include "platform/process.h"

namespace platform {

ProgramEnd ProgramLimits::reached(std::chrono::steady_clock::time_point started) const {
    if (deadline_ms > 0 &&
        std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(deadline_ms)) {
        return ProgramEnd::TimedOut;
    }
    if (stop && stop()) return ProgramEnd::Stopped;
    return ProgramEnd::Exited;
}

}  // namespace platform
