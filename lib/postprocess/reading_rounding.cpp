#include "lib/postprocess/reading_rounding.h"

#include <cmath>
#include <cstring>

#include "base/number_text.h"
#include "lib/postprocess/probe_tables.h"
#include "lib/postprocess/range_selection.h"
#include "lib/postprocess/unit_conversion.h"

namespace ombrix {

namespace {

// Bounds are whole numbers, so anything this close to -1 is the empty row's marker.
constexpr double kEmptyBoundTolerance = 0.00001;
// Resolutions are single-precision approximations of 0.01, 0.1 ...: multiplying 0.01f by ten
// twice lands just below 1, which must still count as two decimals.
constexpr float kWholeStep = 0.999998f;
constexpr float kSmallestResolution = 0.00001f;
constexpr int kReadingWidth = 5;

bool IsEmptyRow(const ProbeRangeRow& row) {
    return std::fabs(static_cast<double>(row.Upper) - kEmptyRangeBound) < kEmptyBoundTolerance;
}

bool InRange(const ProbeRangeRow& row, float value) {
    const float magnitude = std::fabs(value);
    return row.Lower <= magnitude && magnitude < row.Upper;
}

}  // namespace

int32_t LookupProbeCode(const char* name) {
    if (name == nullptr) return 0;
    for (const ProbeTypeRow& row : ProbeTypeTable) {
        if (std::strcmp(row.Name, name) == 0) return row.Code;
    }
    return 0;
}

float RoundReading(Rounding& rounding, int32_t probe, int32_t to, int32_t from, float value) {
    probeGetRoundedReading(rounding.selection, probe, to, rounding.log);
    float v = value;
    convertUnits(&v, from, to, rounding.log);  // unchanged for equal and unsupported units
    float result = 0.0f;
    for (const ProbeRangeRow* const* row = rounding.selection.rows; *row != nullptr; ++row) {
        const ProbeRangeRow& range = **row;
        if (!IsEmptyRow(range)) result = range.Upper;
        // The range is chosen by magnitude, the rounding follows the sign.
        if (InRange(range, v)) {
            const double r = range.Resolution;
            const double steps = v >= 0 ? v / r + 0.5 : v / r - 0.5;
            return NarrowToSingle(r * std::trunc(steps));
        }
    }
    return result;
}

float ReadingResolution(Rounding& rounding, int32_t probe, int32_t to, int32_t from, float value) {
    probeGetRoundedReading(rounding.selection, probe, to, rounding.log);
    const float rounded = RoundReading(rounding, probe, to, from, value);
    for (const ProbeRangeRow* const* row = rounding.selection.rows; *row != nullptr; ++row) {
        if (InRange(**row, rounded)) return (*row)->Resolution;
    }
    return 1.0f;
}

std::string FormatReading(Rounding& rounding, int32_t probe, int32_t to, int32_t from, float value) {
    // ReadingResolution and RoundReading in one: the reading is rounded once, not twice.
    const float rounded = RoundReading(rounding, probe, to, from, value);
    float resolution = 1.0f;
    for (const ProbeRangeRow* const* row = rounding.selection.rows; *row != nullptr; ++row) {
        if (InRange(**row, rounded)) {
            resolution = (*row)->Resolution;
            break;
        }
    }
    int decimals = 0;
    if (resolution > kSmallestResolution) {
        while (resolution < kWholeStep) {
            resolution = resolution * 10.0f;
            ++decimals;
        }
    }
    return FormatFixed(rounded, decimals, kReadingWidth);
}

}  // namespace ombrix
