// What the verdicts mean for a command: which rules judge its model, and the exit status they
// give. A failed verdict is a finding, not an error: the outputs are written and the status is 0,
// unless --fail-on-verdict asks for 8.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/export/export_model.h"

namespace ombrix::cli {

// Whether the verdicts are needed: an output shows them, or the exit status depends on them.
// Only then does the model hold the readings they judge.
bool VerdictsWanted(const Options& options);

// Judges `model` by the rules the document asks for and those of --rule. A --rule for another
// family of gauge is not applied; the sentences saying so are returned.
std::vector<std::string> JudgeModel(Download& model, const Options& options);

// After the outputs are published: a download's line on `err` with the verdicts (unless --quiet),
// and the
// status: `status` as it is, or kExitVerdictFailed when --fail-on-verdict is given and a verdict
// failed or could not be judged.
int VerdictStatus(const Download& model, const Options& options, int status, std::ostream& err);

}  // namespace ombrix::cli
