// What the verdicts mean for a command's exit status. A failed verdict is a finding, not an
// error: the outputs are written and the status is 0, unless --fail-on-verdict asks for 8.
#pragma once

#include <ostream>

#include "cli/command_line.h"
#include "inspection/export/export_model.h"

namespace ombrix::cli {

// Whether the verdicts are needed: an output shows them, or the exit status depends on them.
bool VerdictsWanted(const Options& options);

// After the outputs are published: a download's line on `err` with the verdicts (unless --quiet),
// and the status: `status` as it is, or kExitVerdictFailed when --fail-on-verdict is given and a
// verdict failed or could not be judged.
int VerdictStatus(const inspection::Download& model, const Options& options, int status,
                  std::ostream& err);

}  // namespace ombrix::cli
