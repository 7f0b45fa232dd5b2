// `ombrix convert`: the outputs of `download` from a saved download document or adhesion data
// file, without a gauge.
#pragma once

#include <ostream>

#include "cli/command_line.h"

namespace ombrix::cli {

int ConvertCommand(const Options& options, std::ostream& out, std::ostream& err);

// `ombrix report`: the HTML report of a saved download document or adhesion data file, written
// as DIR/NAME.html (NAME-2.html, ... when taken); its path is printed on `out`.
int ReportCommand(const Options& options, std::ostream& out, std::ostream& err);

// The name of the result folder of a conversion: the file's name without ".xml", ".px.dat" or
// ".dat" ("download.xml" gives "download").
std::string ConversionName(const std::filesystem::path& input);

}  // namespace ombrix::cli
