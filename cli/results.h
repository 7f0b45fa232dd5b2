// How a command ends: an error told in the program's words with its exit status, or the paths of
// what it made.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "inspection/common/error.h"

namespace ombrix::cli {

// "ombrix: <message>" on `err`; returns `status`.
int Fail(std::ostream& err, int status, const std::string& message);

// The error in the program's words (its kind's hint added; "cancelled" for a cancel) on `err`;
// its kind's exit status.
int Fail(std::ostream& err, const inspection::Error& error);

// A PDF that could not be printed while everything else was published: the error in the
// program's words, saying that the rest was written; its kind's exit status (5).
int FailPdf(std::ostream& err, const inspection::Error& error);

// The path of each thing made, one per line, folders with a separator at the end.
void PrintMade(const std::vector<std::filesystem::path>& made, std::ostream& out);

}  // namespace ombrix::cli
