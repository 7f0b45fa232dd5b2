#include "cli/conversion_watch.h"

#include <cstdio>
#include <cstdlib>

#include "cli/exit_status.h"

namespace ombrix::cli {

namespace {

// The interrupt watch counts requests without telling of each: how often to look.
constexpr uint32_t kTickMs = 100;

}  // namespace

ConversionWatch::ConversionWatch(platform::InterruptWatch& interrupt,
                                 std::filesystem::path staging, std::ostream& err)
    : interrupt_(interrupt) {
    thread_ = std::thread([this, staging = std::move(staging), &err] {
        for (;;) {
            const platform::WaitResult woken = platform::wait_any({stop_.waitable()}, kTickMs);
            if (woken.status == platform::WaitStatus::Signalled) return;
            if (interrupt_.count() < 2) continue;
            // The conversion is still writing into the folder; whatever it makes after this
            // goes with the process, and the next run removes a folder that is left.
            std::error_code ignored;
            std::filesystem::remove_all(staging, ignored);
            err << "cancelled\n";
            err.flush();
            std::fflush(nullptr);
            interrupt_.cleanup_done();
            std::_Exit(kExitCancelled);
        }
    });
}

ConversionWatch::~ConversionWatch() {
    stop_.set();
    if (thread_.joinable()) thread_.join();
}

}  // namespace ombrix::cli
