// The part of the report each gauge family has: a row per batch (or a summary of the tests) for
// the overview on the first page, and a section per batch (or of the tests) after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "inspection/export/export_model.h"

namespace ombrix::inspection::report {

// How much of a download of many batches the page holds, so that it stays a page a browser opens
// and prints: a full section for each of the first batches while the sections stay within
// `section_bytes` (and there are at most `sections` of them), an overview row for each of the first
// batches while the overview stays within `overview_bytes` (and there are at most `rows`). A part
// that would pass its budget is left out whole.
struct PartBudget {
    size_t sections = SIZE_MAX;
    size_t section_bytes = SIZE_MAX;
    size_t rows = SIZE_MAX;
    size_t overview_bytes = SIZE_MAX;
};

// How many batches got their full section and their overview row: always the first ones.
struct PartsShown {
    size_t sections = 0;
    size_t rows = 0;
};

// Each appends the overview's table to `overview` and the sections to `sections`. An overview row
// links to its batch's section when the batch has one.
PartsShown AppendThicknessParts(const Download& download, std::string& overview,
                                std::string& sections, const PartBudget& budget = {});
PartsShown AppendClimateParts(const Download& download, std::string& overview,
                              std::string& sections, const PartBudget& budget = {});
// A tester's tests are one section, bounded by what a tester can send.
void AppendAdhesionParts(const Download& download, std::string& overview, std::string& sections);

// The sizes the charts are drawn at: a 720-unit wide picture scaled to the page.
inline constexpr int kChartWidth = 720;
inline constexpr int kChartHeight = 282;

// Readings up to this many get a marker each; more are drawn as a line alone.
inline constexpr size_t kMarkedReadings = 150;

// "2024-03-05 14:07:09" of an ISO 8601 timestamp, escaped; "—" when there is none.
std::string TimeText(const std::optional<std::string>& timestamp);

}  // namespace ombrix::inspection::report
