// The JSON form of a download: one document, described by docs/ombrix-download.schema.json.
// Values are JSON numbers where the converter's text is a plain decimal number, and the text
// itself where it is not (a gauge may send anything); missing values are null.
#pragma once

#include <string>

#include "inspection/export/chunked_output.h"
#include "inspection/export/export_model.h"

namespace ombrix::inspection {

// The key of the time of a download that ombrix made (UTC, "2024-03-05T14:07:09Z"); a document
// converted from a file that does not record it has no such key.
inline constexpr const char* kDownloadedKey = "downloaded";

// Writes the document's bytes to `sink` while they are made (a large download is never held as a
// whole): UTF-8, indented by two blanks, LF line ends, ending with a line end. False when the sink
// could not take a piece.
bool WriteDownloadJson(const Download& download, const PieceSink& sink);

// The same bytes as one text.
std::string DownloadJson(const Download& download);

}  // namespace ombrix::inspection
