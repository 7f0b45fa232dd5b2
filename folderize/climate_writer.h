// readings.txt and statistics.txt of a climate batch.
//
// A climate reading holds five quantities: air temperature (Ta), surface temperature (Ts), relative
// humidity (RH), dew point (Td) and surface temperature minus dew point (Ts-Td). readings.txt copies
// their texts as the document gives them; statistics.txt holds one line per quantity computed here.
#pragma once

#include <string_view>

#include "xmldoc/xmldoc.h"

namespace folderize {

// Each writer returns false when its file could not be written (the log says why).
bool WriteClimateReadings(const xmldoc::Node& batch, std::string_view folder);
bool WriteClimateStatistics(const xmldoc::Node& batch, std::string_view folder);

}  // namespace folderize
