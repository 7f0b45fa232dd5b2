// The outputs one download can be turned into, by the names every face uses for them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace ombrix::inspection {

enum class OutputFormat { Folders, Csv, Json, Xml, Report, Pdf };

// "folders", "csv", "json", "xml", "report", "pdf" (the report printed by a browser).
std::string_view FormatName(OutputFormat format);
// The format of a name; nothing for a name that is none.
std::optional<OutputFormat> FormatNamed(std::string_view name);
// "folders, csv, json, xml, report or pdf": for the words of a refusal.
std::string_view FormatNameList();
// Every format, in the order a conversion writes them.
const std::vector<OutputFormat>& EveryFormat();

// Whether any of `formats` shows the verdicts (CSV, JSON, the report and its PDF): only then
// need a model hold the readings they judge.
bool FormatsShowVerdicts(const std::vector<OutputFormat>& formats);

}  // namespace ombrix::inspection
