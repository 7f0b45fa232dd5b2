// The outputs of one download document or adhesion data file, written into a folder: the batch
// folders (folderize's own conversion), the CSV files, the JSON document, the download document.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/export/export_model.h"

namespace ombrix::cli {

// Names inside a result folder.
inline constexpr const char* kDocumentName = "download.xml";
inline constexpr const char* kDataFileName = "download.px.dat";
inline constexpr const char* kCsvFolderName = "csv";
inline constexpr const char* kJsonName = "download.json";
inline constexpr const char* kReportName = "report.html";

// Reads `input` (a download document, or an adhesion data file converted in `units`) into the
// export model, as deep as `formats` need it (with the readings whatever they are when
// `with_readings`: the verdicts judge them); `is_document` says which it is. Nothing, with the
// reason, when it is neither.
std::optional<Download> LoadModel(const std::filesystem::path& input, bool is_document,
                                  UnitSystem units, const std::vector<OutputFormat>& formats,
                                  std::string& reason, bool with_readings = false);

// `input`, a download document whose values are in `original`'s units, rewritten in `units` by
// the library's own conversion and rounding (what a download in `units` would have saved) and
// written as `target`; then the model of the rewritten document, as deep as LoadModel makes it,
// with the source, download time and `converted_from` of `input`. Nothing, with the reason, when
// the document cannot be rewritten or `target` written.
std::optional<Download> ConvertDocument(const std::filesystem::path& input,
                                        const Download& original, UnitSystem units,
                                        const std::filesystem::path& target,
                                        const std::vector<OutputFormat>& formats,
                                        std::string& reason, bool with_readings = false);

// The whole of the file at `path`, byte for byte. False, with the reason ("cannot be opened",
// "cannot be read"), when it cannot be had.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, std::string& reason);

// Whether a file is a download document rather than an adhesion data file: its first character
// other than white space (or a UTF-8 byte-order mark) is '<'.
bool LooksLikeDocument(const std::filesystem::path& input);

// The HTML report of `model`, made by this program.
std::string ReportOf(const Download& model);

// Writes each format of `formats` for `model`, made from `input`, into `folder`. The xml format
// copies a document into the folder unless it is there already; testers have no document, so it
// must not be asked for with an adhesion data file. False, with the reason, when an output could
// not be written, or when `cancelled` (asked between outputs and between batches) said so.
bool WriteFormats(const Download& model, const std::filesystem::path& input,
                  const std::vector<OutputFormat>& formats, const std::filesystem::path& folder,
                  std::string& reason, const std::function<bool()>& cancelled = {});

}  // namespace ombrix::cli
