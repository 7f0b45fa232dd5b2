// `ombrix watch`: every gauge downloaded once each time it is attached, until Ctrl-C (or, with
// --once, the first download). What happens is told one event at a time: a line on standard
// error, or with --json one JSON object per line on standard output
// (docs/ombrix-watch.schema.json).
#pragma once

#include <ostream>

#include "cli/command_line.h"

namespace ombrix::cli {

int WatchCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace ombrix::cli
