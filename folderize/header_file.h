// header.txt: the description of one batch in "key:value" lines, one form per gauge family.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "base/gauge_catalogue.h"
#include "base/log_sink.h"
#include "xmldoc/xmldoc.h"

namespace ombrix::folderize {

using ombrix::GaugeFamily;

inline constexpr const char* kHeaderFileName = "header.txt";
inline constexpr const char* kImperial = "Imperial";
inline constexpr const char* kMetric = "Metric";

// What the header of an adhesion batch says, from the first two lines of its data file.
struct AdhesionHeader {
    std::string serial_text;  // line 1 as read
    std::string probe_type;   // line 2 as read
    std::tm local_time{};     // when the conversion ran
};

// What every batch's header and folder name read from the "download" element. A document holds one
// of each, beside every batch: found once per document, since a lookup per batch would pass over
// every batch each time (a document of many batches would take the square of its size).
struct DownloadElements {
    xmldoc::Node gage_sn;   // empty when the document has none
    xmldoc::Node pa2_data;  // empty when the document has none
};

DownloadElements FindDownloadElements(const xmldoc::Node& download);

// header.txt of a climate or thickness batch: `download` holds the document's download-wide
// elements, `batch` is the batch. Lines whose element is missing are left out. False when the file
// could not be written (the log says why).
bool WriteHeaderFile(GaugeFamily family, std::string_view folder, const DownloadElements& download,
                     const xmldoc::Node& batch, std::string_view units_word, ombrix::LogSink& log);

// header.txt of an adhesion batch.
bool WriteHeaderFile(std::string_view folder, const AdhesionHeader& adhesion,
                     std::string_view units_word, ombrix::LogSink& log);

}  // namespace ombrix::folderize
