// `ombrix download`: one gauge downloaded into a new results folder.
#pragma once

#include <ostream>

#include "cli/command_line.h"
#include "inspection/downloads/download_job.h"

namespace ombrix::cli {

int DownloadCommand(const Options& options, std::ostream& out, std::ostream& err);

// What the options ask of each download, download's and watch's alike (the gauge is the
// caller's to fill in): units, output folder, formats, rules, limits, the archive.
inspection::DownloadJob DownloadJobFrom(const Options& options);

}  // namespace ombrix::cli
