// `ombrix download`: one gauge downloaded into a new results folder.
#pragma once

#include <ostream>

#include "cli/command_line.h"

namespace ombrix::cli {

int DownloadCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace ombrix::cli
