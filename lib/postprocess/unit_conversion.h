// Unit codes and the conversion of a value between them.
#pragma once

#include <cstdint>

#include "lib/common/log_sink.h"

namespace ombrix {

// The unit codes the range table is keyed by and convertUnits converts between.
enum UnitCode : int32_t {
    kUnitMils = 0,               // thickness in thousandths of an inch
    kUnitMicrons = 1,            // thickness in microns
    kUnitMillimetres = 2,        // thickness in millimetres
    kUnitCelsius = 3,            // temperature in degrees Celsius
    kUnitFahrenheit = 4,         // temperature in degrees Fahrenheit
    kUnitPlain = 5,              // a quantity without conversions
    kUnitCelsiusDifference = 6,  // temperature difference in Celsius degrees
    kUnitFahrenheitDifference = 7,
};

// What convertUnits returns.
inline constexpr int32_t kConverted = 0;
inline constexpr int32_t kNotConverted = -1;

// Converts *value from unit `from` to unit `to` in place. kConverted when converted, and also when
// a temperature unit has no conversion to `to` (the value is left as it is); kNotConverted when the
// units are equal, when the pair is not supported (a message to `log`) or when value is null (a
// message to `log`).
int32_t convertUnits(float* value, int32_t from, int32_t to, LogSink& log);

}  // namespace ombrix
