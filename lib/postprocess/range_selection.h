// Selection of the range rows of one probe code and unit, remembered across calls.
//
// Post-processing asks for the rows of the same key for reading after reading; the selection keeps
// the rows of the last key so that the range table is walked only when the key changes. It is
// process-wide and has no lock: only post-processing uses it, and downloads never overlap.
#pragma once

#include <cstdint>

#include "lib/postprocess/probe_tables.h"

namespace ombrix {

inline constexpr int kMaxSelectedRanges = 5;

// The selected rows in table order, followed by a null end marker.
extern const ProbeRangeRow* g_pSelectedRanges[kMaxSelectedRanges + 1];
// The key whose rows g_pSelectedRanges holds. At load: probe 0 and unit 8, a unit no request uses,
// so that the first request always selects.
extern int32_t g_nSelectedProbe;
extern int32_t g_nSelectedUnit;

// Fills g_pSelectedRanges with the rows of (code, unit) and returns their number, 0 to 5. Prints
// a message on standard output when the list is full.
int32_t getRandR(int32_t code, int32_t unit);

// Makes g_pSelectedRanges hold the rows of (code, unit): 0 when that key was selected already,
// otherwise what getRandR returned.
int32_t probeGetRoundedReading(int32_t code, int32_t unit);

}  // namespace ombrix
