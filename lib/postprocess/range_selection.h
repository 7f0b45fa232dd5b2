// Selection of the range rows of one probe code and unit, remembered across calls.
//
// Post-processing asks for the rows of the same key for reading after reading; the selection keeps
// the rows of the last key so that the range table is walked only when the key changes. Each
// post-processing run has a selection of its own.
#pragma once

#include <cstdint>

#include "lib/common/log_sink.h"
#include "lib/postprocess/probe_tables.h"

namespace ombrix {

inline constexpr int kMaxSelectedRanges = 5;

struct RangeSelection {
    // The selected rows in table order, followed by a null end marker.
    const ProbeRangeRow* rows[kMaxSelectedRanges + 1] = {};
    // The key whose rows `rows` holds. At first: probe 0 and unit 8, a unit no request uses, so
    // that the first request always selects.
    int32_t probe = 0;
    int32_t unit = 8;
};

// Fills `selection.rows` with the rows of (code, unit) and returns their number, 0 to 5. Logs a
// message when the list is full.
int32_t getRandR(RangeSelection& selection, int32_t code, int32_t unit, LogSink& log);

// Makes `selection` hold the rows of (code, unit): 0 when that key was selected already,
// otherwise what getRandR returned.
int32_t probeGetRoundedReading(RangeSelection& selection, int32_t code, int32_t unit, LogSink& log);

}  // namespace ombrix
