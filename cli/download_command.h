// `ombrix download`: choose the gauge, download it with progress, cancel and stall watch, write
// the formats asked for, and put the result folder in place.
#pragma once

#include <ostream>

#include "cli/command_line.h"

namespace ombrix::cli {

// Returns the exit status. Results are listed on `out`; progress, the summary and errors go to
// `err`.
int DownloadCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace ombrix::cli
