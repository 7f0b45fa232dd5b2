#include "lib/postprocess/range_selection.h"

#include <cstdio>

namespace ombrix {

namespace {

constexpr const char* kListFullMessage = "getRandR: size too small count = [%d]\n";
constexpr int32_t kUnitAtLoad = 8;

}  // namespace

constinit const ProbeRangeRow* g_pSelectedRanges[kMaxSelectedRanges + 1] = {};
constinit int32_t g_nSelectedProbe = 0;
constinit int32_t g_nSelectedUnit = kUnitAtLoad;

int32_t getRandR(int32_t code, int32_t unit) {
    int count = 0;
    for (const ProbeRangeRow& row : ProbeRangeTable) {
        if (row.ProbeCode != code || row.Unit != unit) continue;
        g_pSelectedRanges[count++] = &row;
        // The climate probes have six rows per unit; the sixth, an empty row, is never needed.
        if (count == kMaxSelectedRanges) {
            std::printf(kListFullMessage, count);
            break;
        }
    }
    g_pSelectedRanges[count] = nullptr;
    return count;
}

int32_t probeGetRoundedReading(int32_t code, int32_t unit) {
    if (code == g_nSelectedProbe && unit == g_nSelectedUnit) return 0;
    g_pSelectedRanges[0] = nullptr;
    const int32_t count = getRandR(code, unit);
    g_nSelectedProbe = code;
    g_nSelectedUnit = unit;
    return count;
}

}  // namespace ombrix
