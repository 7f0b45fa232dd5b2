// Columns that the readings files of climate and thickness batches share.
#pragma once

#include <optional>
#include <string>

#include "xmldoc/xmldoc.h"

namespace ombrix::folderize {

// The reading's index plus 1, from its attribute named "index" wherever it stands (read as a
// decimal integer, 0 without digits); nothing when the reading has no such attribute.
std::optional<long long> ReadingIndex(const xmldoc::Node& reading);

// "%d," with the reading's index plus 1; an empty field (",") when the reading has no "index"
// attribute, so that the columns after it stay in place.
std::string IndexField(const xmldoc::Node& reading);

// "%04d-%02d-%02d %02d:%02d:%02d," from the reading's "date_time", or an empty field (",")
// without one.
std::string TimestampField(const xmldoc::Node& reading);

}  // namespace ombrix::folderize
