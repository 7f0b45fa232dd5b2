// `ombrix convert`: the outputs of `download` from a saved download document or adhesion data
// file, without a gauge; `ombrix report`: its HTML report alone, as DIR/NAME.html (NAME-2.html,
// ... when taken), whose path is printed on `out`.
#pragma once

#include <ostream>

#include "cli/command_line.h"

namespace ombrix::cli {

int ConvertCommand(const Options& options, std::ostream& out, std::ostream& err);
int ReportCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace ombrix::cli
