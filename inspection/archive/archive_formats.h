// The archive's listings as JSON (described by docs/ombrix-archive.schema.json) and CSV. The JSON
// keeps its types: numbers are numbers where the gauge's text is a plain decimal number (its text
// otherwise, as download.json), counts are integers, times are ISO 8601 texts, and the keys are
// download.json's where the thing is the same (gauge, timestamp, probe, units, statistics with
// count, min, max, mean and stddev, verdicts with rule and passed).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspection/archive/archive.h"

namespace ombrix::inspection::archive {

// `ombrix archive list --json`: {"format": "ombrix-archive-list", "format_version": 1,
// "downloads": [...]}.
std::string ListingJson(const std::vector<DownloadSummary>& downloads);

// `ombrix archive show --json`: one download, as an element of the listing's "downloads".
std::string DownloadJson(const DownloadSummary& download);

// `ombrix archive batches --json`: {"format": "ombrix-archive-batches", "format_version": 1,
// "units": "metric", "imperial" or null (each batch in its own), "batches": [...]}.
std::string BatchesJson(const std::vector<BatchLine>& batches, std::optional<UnitSystem> units);

// `ombrix archive batches --csv`: RFC 4180, UTF-8, CR LF, one row per batch under a header row;
// cells a spreadsheet would take for a formula get a leading ' (as the CSV outputs do).
std::string BatchesCsv(const std::vector<BatchLine>& batches);

// The columns of a batches row, in order (the CSV's header, Python's DataFrame).
extern const std::vector<std::string> kBatchColumnNames;

// "pass", "fail", "not judged".
std::string VerdictWord(const std::optional<bool>& passed);

// A number as the listings write it: the shortest text that reads back as the same double.
std::string ShortestNumber(double value);

}  // namespace ombrix::inspection::archive
