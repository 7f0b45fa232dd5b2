#include "cli/results.h"

#include <filesystem>

#include "cli/exit_status.h"
#include "platform/text.h"

namespace ombrix::cli {

int Fail(std::ostream& err, int status, const std::string& message) {
    // A message that ends with a table has its line end already.
    err << "ombrix: " << message << (message.ends_with('\n') ? "" : "\n");
    err.flush();
    return status;
}

int Cancelled(OutputStaging& staging, std::ostream& err) {
    staging.Discard();
    err << "cancelled\n";
    err.flush();
    return kExitCancelled;
}

int PublishResults(OutputStaging& staging, const platform::InterruptWatch& interrupt,
                   std::ostream& out, std::ostream& err) {
    if (interrupt.requested().is_set()) return Cancelled(staging, err);
    std::string reason;
    const std::optional<std::filesystem::path> folder = staging.Publish(reason);
    if (!folder) {
        staging.Discard();
        return Fail(err, kExitOutputFailed, reason);
    }
    for (const std::filesystem::path& made : ListResults(*folder)) {
        std::error_code error;
        const bool directory = std::filesystem::is_directory(made, error);
        out << platform::utf8_from_path(directory ? made / "" : made) << "\n";
    }
    out.flush();
    return kExitSuccess;
}

}  // namespace ombrix::cli
