// Ctrl-C while results are being made: the first asks the conversion to stop between batches
// (it asks Cancelled()), and the command then ends as cancelled; a second ends the process at
// once, as during a transfer, with the staging folder removed first.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <thread>

#include "platform/events.h"
#include "platform/interrupt.h"

namespace ombrix::cli {

class ConversionWatch {
public:
    // `staging` is the folder to remove when a second request ends the process.
    ConversionWatch(platform::InterruptWatch& interrupt, std::filesystem::path staging,
                    std::ostream& err);
    ~ConversionWatch();
    ConversionWatch(const ConversionWatch&) = delete;
    ConversionWatch& operator=(const ConversionWatch&) = delete;

    bool Cancelled() const { return interrupt_.requested().is_set(); }
    // Cancelled() as the conversion's check between batches.
    std::function<bool()> Check() const {
        return [this] { return Cancelled(); };
    }

private:
    platform::InterruptWatch& interrupt_;
    platform::Event stop_ = platform::Event::create(platform::ResetMode::Manual);
    std::thread thread_;
};

}  // namespace ombrix::cli
