// header.txt: the description of one batch in "key:value" lines, one form per gauge family.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "base/gauge_catalogue.h"
#include "xmldoc/xmldoc.h"

namespace folderize {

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

// header.txt of a climate or thickness batch: `download` is the document's "download" element,
// `batch` the batch. Lines whose element is missing are left out. False when the file could not be
// written (the log says why).
bool WriteHeaderFile(GaugeFamily family, std::string_view folder, const xmldoc::Node& download,
                     const xmldoc::Node& batch, std::string_view units_word);

// header.txt of an adhesion batch.
bool WriteHeaderFile(std::string_view folder, const AdhesionHeader& adhesion,
                     std::string_view units_word);

}  // namespace folderize
