// The gauges of our vendor by USB product ID (the shared gauge catalogue): what each is called,
// which download it takes, and which units the library and folderize are asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inspection/export/export_model.h"

namespace ombrix::inspection {

struct GaugeKind {
    int32_t product_id;
    std::string_view name;  // as `ombrix list` shows it
    GaugeFamily family;
};

// The kind of a product ID; nothing for a product no download here knows.
std::optional<GaugeKind> FindGaugeKind(int32_t product_id);

// "thickness", "PX-A", ... or "unknown product N".
std::string GaugeKindName(int32_t product_id);

// The unit choice a batch download is given (fnTarnelM40Download's nUnits): 1 converts thickness
// readings to microns and temperatures to degrees Fahrenheit, 0 keeps the gauge's mils and
// degrees Celsius. A metric climate download therefore asks for 0.
int32_t LibraryUnitChoice(GaugeFamily family, UnitSystem units);

// The units word folderize is given so that its files name the units the values are in. Its
// thickness and adhesion headers say microns or MPa for "Metric"; its climate header says C for
// "Imperial" and F for any other word, so degrees Celsius are asked for with "Imperial".
std::string_view FolderizeUnitsWord(GaugeFamily family, UnitSystem units);

}  // namespace ombrix::inspection
