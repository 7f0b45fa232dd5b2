// The names results are made under, before a free one is found ("-2", "-3", ... added).
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

#include "inspection/gauges/gauge_listing.h"

namespace ombrix::inspection {

// "thickness-1001-20240305-140709": what was downloaded, and when (`when`, local time).
std::string DownloadResultName(const AttachedGauge& gauge, const std::tm& when);

// The name of what is made from a saved file: its name without ".xml", ".px.dat" or ".dat";
// "converted..." for a name that would be empty or hidden.
std::string ConversionName(const std::filesystem::path& input);

}  // namespace ombrix::inspection
