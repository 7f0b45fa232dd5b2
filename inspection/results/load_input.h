// A saved download document or adhesion data file read into the export model: what every output,
// verdict and archive entry is made from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "inspection/common/error.h"
#include "inspection/common/output_format.h"
#include "inspection/export/export_model.h"
#include "inspection/export/source_file.h"

namespace ombrix::inspection {

// Names inside a result folder.
inline constexpr const char* kDocumentName = "download.xml";
inline constexpr const char* kDataFileName = "download.px.dat";
inline constexpr const char* kCsvFolderName = "csv";
inline constexpr const char* kJsonName = "download.json";
inline constexpr const char* kReportName = "report.html";
inline constexpr const char* kPdfName = "report.pdf";

// The time of the download that `input` came from, when it is the document or data file of a
// result folder of ombrix's download, whose download.json records it.
std::optional<int64_t> DownloadTimeRecordedFor(const std::filesystem::path& input);

// Reads `input` (a download document, or an adhesion data file converted in `units`) into the
// export model, as deep as `formats` need it (with the readings whatever they are when
// `with_readings`: the verdicts judge them); `is_document` says which it is. InputFailed, with
// the reason, when it is neither.
Result<Download> LoadModel(const std::filesystem::path& input, bool is_document, UnitSystem units,
                           const std::vector<OutputFormat>& formats, bool with_readings = false);

// `input`, a download document whose values are in `original`'s units, rewritten in `units` by
// the library's own conversion and rounding (what a download in `units` would have saved) and
// written as `target`; then the model of the rewritten document, as deep as LoadModel makes it,
// with the source, download time and `converted_from` of `input`, and `original`'s verdicts (judge
// it with the new units shown before: JudgeModel). InputFailed when the document cannot be
// rewritten, OutputFailed when `target` cannot be written.
Result<Download> ConvertDocument(const std::filesystem::path& input, const Download& original,
                                 UnitSystem units, const std::filesystem::path& target,
                                 const std::vector<OutputFormat>& formats,
                                 bool with_readings = false);

// A file a conversion was asked for, read as deep as its outputs need.
struct LoadedInput {
    Download model;
    std::filesystem::path file;  // the input, or its document converted into the asked units
    bool is_document = false;
    bool scratch = false;        // `file` is a conversion to be removed before publishing
};

// Reads the file `input` names: InputFailed ("cannot read X: not a file", "cannot convert X:
// why") when it is no file or no download.
Result<LoadedInput> LoadInput(const std::filesystem::path& input, UnitSystem units,
                              const std::vector<OutputFormat>& formats, bool with_readings);

// Whether every batch of `model` is in `units` (a document may mix units, batch by batch).
bool HoldsOnly(const Download& model, UnitSystem units);

// When `units` asks a document for other units than `loaded` holds (in any of its batches): the
// document rewritten in them into `folder` (as the download document when `keep_document`, else
// as a scratch file), and its model in place of `loaded`'s, with `loaded`'s verdicts. Nothing is
// done otherwise. InputFailed when it cannot be converted.
Status ConvertInputInto(LoadedInput& loaded, UnitSystem units,
                        const std::vector<OutputFormat>& formats, bool with_readings,
                        const std::filesystem::path& folder, bool keep_document);

}  // namespace ombrix::inspection
