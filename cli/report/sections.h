// The part of the report each gauge family has: a row per batch (or a summary of the tests) for
// the overview on the first page, and a section per batch (or of the tests) after it.
#pragma once

#include <string>

#include "cli/export/export_model.h"

namespace ombrix::cli::report {

// Each appends the overview's table to `overview` and the sections to `sections`.
void AppendThicknessParts(const Download& download, std::string& overview, std::string& sections);
void AppendClimateParts(const Download& download, std::string& overview, std::string& sections);
void AppendAdhesionParts(const Download& download, std::string& overview, std::string& sections);

// The sizes the charts are drawn at: a 720-unit wide picture scaled to the page.
inline constexpr int kChartWidth = 720;
inline constexpr int kChartHeight = 282;

// Readings up to this many get a marker each; more are drawn as a line alone.
inline constexpr size_t kMarkedReadings = 150;

// "2024-03-05 14:07:09" of an ISO 8601 timestamp, escaped; "—" when there is none.
std::string TimeText(const std::optional<std::string>& timestamp);

}  // namespace ombrix::cli::report
