// The last steps every command that makes results shares: publishing the staging folder and
// telling what is in it, or telling why not.
#pragma once

#include <ostream>
#include <string>

#include "cli/output_staging.h"
#include "platform/interrupt.h"

namespace ombrix::cli {

// "ombrix: <message>" on `err`; returns `status`.
int Fail(std::ostream& err, int status, const std::string& message);

// Ends a command that was asked to stop: the staging folder goes, "cancelled" is said.
int Cancelled(OutputStaging& staging, std::ostream& err);

// Renames the staging folder into place and prints the path of each thing in it on `out`, one per
// line, folders with a separator at the end. Cancelled (and nothing published) when `interrupt`
// has been requested by then.
int PublishResults(OutputStaging& staging, const platform::InterruptWatch& interrupt,
                   std::ostream& out, std::ostream& err);

}  // namespace ombrix::cli
