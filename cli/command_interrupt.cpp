#include "cli/command_interrupt.h"

#include <cstdio>
#include <cstdlib>

#include "cli/exit_status.h"

namespace ombrix::cli {

namespace {

// The interrupt watch counts requests without telling of each: how often to look.
constexpr uint32_t kTickMs = 100;

}  // namespace

std::unique_ptr<CommandInterrupt> CommandInterrupt::Install(std::ostream& err) {
    std::unique_ptr<platform::InterruptWatch> watch = platform::InterruptWatch::install();
    if (!watch) return nullptr;
    return std::unique_ptr<CommandInterrupt>(new CommandInterrupt(std::move(watch), err));
}

CommandInterrupt::CommandInterrupt(std::unique_ptr<platform::InterruptWatch> owned,
                                   std::ostream& err)
    : CommandInterrupt(*owned, err) {
    owned_ = std::move(owned);
}

CommandInterrupt::CommandInterrupt(platform::InterruptWatch& interrupt, std::ostream& err)
    : interrupt_(interrupt), err_(err) {
    thread_ = std::thread([this] {
        for (;;) {
            const platform::WaitResult woken = platform::wait_any({stop_.waitable()}, kTickMs);
            if (woken.status == platform::WaitStatus::Signalled) return;
            // The work is still writing into the folder; whatever it makes after this goes
            // with the process, and the next run removes a folder that is left.
            if (interrupt_.count() >= 2) EndAtOnce(kExitCancelled, "cancelled");
        }
    });
}

CommandInterrupt::~CommandInterrupt() {
    stop_.set();
    if (thread_.joinable()) thread_.join();
}

void CommandInterrupt::SetStaging(const std::filesystem::path& folder) {
    const std::lock_guard<std::mutex> hold(lock_);
    staging_ = folder;
}

void CommandInterrupt::EndAtOnce(int status, const std::string& message) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        std::error_code ignored;
        if (!staging_.empty()) std::filesystem::remove_all(staging_, ignored);
    }
    err_ << message << "\n";
    err_.flush();
    std::fflush(nullptr);
    interrupt_.cleanup_done();
    std::_Exit(status);
}

}  // namespace ombrix::cli
