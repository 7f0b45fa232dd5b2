// `ombrix archive`: every download kept once, searchable (cli/archive/ holds the archive itself).
//
//   ombrix archive add FILE... [--units metric|imperial] [--archive URL] [--quiet]
//   ombrix archive list [--gauge SN] [--since DATE] [--until DATE] [--coating TEXT] [--json]
//                       [--archive URL]
//   ombrix archive show ID [--json] [--archive URL]
//   ombrix archive export ID | [--gauge SN] [--since DATE] [--until DATE] [--coating TEXT]
//                       [--format F]... [--out DIR] [--rule R]... [--fail-on-verdict] [--quiet]
//                       [--archive URL]
//   ombrix archive check [--archive URL]
//
// URL: a SQLite file or postgresql://...; without --archive, OMBRIX_ARCHIVE, else the default
// file in the user's data folder (cli/archive/archive_location.h).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/export/export_model.h"

namespace ombrix::cli {

// Runs `ombrix archive` with the arguments after "archive".
int ArchiveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `ombrix download --archive[=URL]` (an empty URL: OMBRIX_ARCHIVE or the default file): archives
// the download just made, `model` read from `file` (a document, or an adhesion data file), as one
// transaction; `cancelled` (Ctrl-C) rolls it back. A line saying what was archived goes to `err`
// unless `quiet`. The exit status: 0 when archived, kExitCancelled when cancelled.
int ArchiveDownloaded(const std::string& url, const Download& model,
                      const std::filesystem::path& file, bool is_document, bool quiet,
                      const std::function<bool()>& cancelled, std::ostream& err);

// `ombrix archive --help`.
std::string ArchiveHelpText();

// Whether this ombrix was built with the archive (SQLite and libpq found).
bool ArchiveBuiltIn();

}  // namespace ombrix::cli
