// The verdicts in the report: a panel at the top of each batch (or of a tester's tests) with
// each rule's verdict in a word and a shape, never by colour alone, and its findings; a cell
// for the overview; the rules applied, for the header.
#pragma once

#include <string>
#include <vector>

#include "inspection/export/export_model.h"

namespace ombrix::inspection::report {

// Nothing when `verdicts` is empty.
void AppendVerdictPanel(std::string& out, const std::vector<Verdict>& verdicts);

// A <td> naming each verdict ("FAIL iso19840"); a dash when there is none.
void AppendVerdictCell(std::string& out, const std::vector<Verdict>& verdicts);

// Whether any batch or the download has verdicts: the overview has its column then.
bool HasVerdicts(const Download& download);

// The header's row of the rules applied and their parameters; nothing when none was.
void AppendRulesRow(std::string& out, const Download& download);

// The positions (from 0) of the readings or tests that failed one of `verdicts`, each once, in
// order: the charts mark them.
std::vector<size_t> FailedPositions(const std::vector<Verdict>& verdicts);

}  // namespace ombrix::inspection::report
