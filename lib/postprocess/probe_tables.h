// The probe-type table and the probe-range table.
//
// Every batch names the type of the probe that measured it; the probe's code selects, per unit,
// the measuring ranges and the resolution to which a reading in each range is brought. Both tables
// are constant and stay exactly in the shape below, which other tools read as well.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ombrix {

struct ProbeTypeRow {
    int32_t Code;   // equal to the row's index
    char Name[20];  // "None", "Q01" ... "Q41", zero-terminated
};

// 32 bytes, in this order.
struct ProbeRangeRow {
    int32_t ProbeCode;  // first key
    int32_t Unit;       // second key, a UnitCode
    char Format[12];    // "%5.2f" in every row; nothing reads it
    float Lower;        // inclusive
    float Upper;        // exclusive
    float Resolution;   // the step readings in [Lower, Upper) are brought to
};
static_assert(sizeof(ProbeRangeRow) == 32);
static_assert(offsetof(ProbeRangeRow, Format) == 8 && offsetof(ProbeRangeRow, Lower) == 20 &&
              offsetof(ProbeRangeRow, Resolution) == 28);

// An empty row has both bounds -1; its (negative) resolution is never read.
inline constexpr float kEmptyRangeBound = -1.0f;

inline constexpr size_t kProbeTypeCount = 42;
inline constexpr size_t kProbeRangeCount = 794;

// Codes 27 and 28 repeat the names of codes 14 and 16, so a lookup by name never yields them.
extern const std::array<ProbeTypeRow, kProbeTypeCount> ProbeTypeTable;

// Rows of one key (probe code, unit) stand in the order their ranges are tried.
extern const std::array<ProbeRangeRow, kProbeRangeCount> ProbeRangeTable;

}  // namespace ombrix
