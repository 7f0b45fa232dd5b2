// A reading brought to the resolution of the probe that measured it, and its text.
#pragma once

#include <cstdint>
#include <string>

#include "lib/common/log_sink.h"
#include "lib/postprocess/range_selection.h"

namespace ombrix {

// The probe code of a probe type name (case-sensitive, whole name); 0 ("None") when `name` is null
// or names no probe type. Where a name stands twice in the table, the earlier code wins.
int32_t LookupProbeCode(const char* name);

// The range selection of one post-processing run and where its messages go.
struct Rounding {
    explicit Rounding(LogSink& sink) : log(sink) {}
    RangeSelection selection;
    LogSink& log;
};

// `value`, given in unit `from`, converted to unit `to` and rounded to the nearest multiple of the
// resolution of the range of (probe, to) it falls in, halves away from zero. A value beyond every
// range gives the top of the probe's range; a key without ranges gives 0.
float RoundReading(Rounding& rounding, int32_t probe, int32_t to, int32_t from, float value);

// The resolution of the range the rounded value lies in; 1 when it lies in none.
float ReadingResolution(Rounding& rounding, int32_t probe, int32_t to, int32_t from, float value);

// The rounded value as "%5.*f" writes it in the classic locale, with as many decimals as the
// resolution needs (two for 0.01 to 0.05, one for 0.1 and 0.5, none from 1 up).
std::string FormatReading(Rounding& rounding, int32_t probe, int32_t to, int32_t from, float value);

}  // namespace ombrix
