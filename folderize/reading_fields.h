// Columns that the readings files of climate and thickness batches share.
#pragma once

#include <optional>
#include <string>

#include "xmldoc/xmldoc.h"

namespace folderize {

// The reading's index plus 1, when its first attribute is named "index" (read as a decimal
// integer, 0 without digits); nothing when the reading has another first attribute or none.
std::optional<long long> ReadingIndex(const xmldoc::Node& reading);

// "%d," with the reading's index plus 1, when its first attribute is named "index"; empty when
// the reading has another first attribute or none at all.
std::string IndexField(const xmldoc::Node& reading);

// "%04d-%02d-%02d %02d:%02d:%02d," from the reading's "date_time", or empty without one.
std::string TimestampField(const xmldoc::Node& reading);

}  // namespace folderize
