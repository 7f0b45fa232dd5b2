// `ombrix archive`: every download kept once, searchable (inspection/archive/ holds the archive
// itself). URL: a SQLite file or postgresql://...; without --archive, OMBRIX_ARCHIVE, else the
// default file in the user's data folder (inspection/archive/archive_location.h).
#pragma once

#include <ostream>

#include "cli/command_line.h"

namespace ombrix::cli {

// Runs the archive command that `options` (Command::Archive) names.
int ArchiveCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace ombrix::cli
