// What the two export targets share: the checks of every writer of the export model (CSV, JSON,
// report) on a model made from whatever input the fuzzer gave.
#pragma once

#include <string>

#include "inspection/export/export_model.h"

namespace ombrix_fuzz {

// Writes every format of `model` in memory and checks it:
//   CSV     every file has a plain, distinct name; its records end in CR LF and, read as RFC 4180,
//           each has as many fields as the header
//   JSON    parses; every "timestamp" is null or a date and time "YYYY-MM-DDThh:mm:ss", and
//           "timestamp_text" stands only beside a null one; every number is finite
//   report  under 20 MB, one page from "<!DOCTYPE html>" to "</html>", no element a browser
//           would run or fetch
void CheckExports(const ombrix::inspection::Download& model, const std::string& what);

}  // namespace ombrix_fuzz
