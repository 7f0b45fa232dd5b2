// Ctrl-C for one command. The first request cancels the domain's work through the token it was
// given; the work stops at its next look (between reports, batches, outputs, and in a wait for
// another download) and the command ends as cancelled. A second request ends the process at once,
// for a person who will not wait even for that, with the folder where results were being made
// removed first.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "inspection/common/cancel_token.h"
#include "platform/events.h"
#include "platform/interrupt.h"

namespace ombrix::cli {

class CommandInterrupt {
public:
    // Watches Ctrl-C for the life of the object; null when it cannot be watched.
    static std::unique_ptr<CommandInterrupt> Install(std::ostream& err);
    // Over a watch that lives longer than this object (the tests' stand-in).
    CommandInterrupt(platform::InterruptWatch& interrupt, std::ostream& err);
    ~CommandInterrupt();
    CommandInterrupt(const CommandInterrupt&) = delete;
    CommandInterrupt& operator=(const CommandInterrupt&) = delete;

    inspection::CancelToken Token() const { return inspection::CancelToken(interrupt_.requested()); }
    bool Cancelled() const { return interrupt_.requested().is_set(); }
    // Where results are being made now (empty: nowhere).
    void SetStaging(const std::filesystem::path& folder);

private:
    // Ends the process at once: the staging folder removed, `message` told, `status` returned.
    [[noreturn]] void EndAtOnce(int status, const std::string& message);
    CommandInterrupt(std::unique_ptr<platform::InterruptWatch> owned, std::ostream& err);

    std::unique_ptr<platform::InterruptWatch> owned_;
    platform::InterruptWatch& interrupt_;
    std::ostream& err_;
    std::mutex lock_;
    std::filesystem::path staging_;  // guarded by lock_
    platform::Event stop_ = platform::Event::create(platform::ResetMode::Manual);
    std::thread thread_;
};

}  // namespace ombrix::cli
