/*
 * Collects pointers to the matching rows of the range table in the caller's selection; the rows
 * stay in the table and are not copied.
 */
#include "lib/postprocess/range_selection.h"

#include <string>

namespace ombrix {

int32_t getRandR(RangeSelection& selection, int32_t code, int32_t unit, LogSink& log) {
    int count = 0;
    for (const ProbeRangeRow& row : ProbeRangeTable) {
        if (row.ProbeCode != code || row.Unit != unit) continue;
        selection.rows[count++] = &row;
        // The climate probes have six rows per unit; the sixth, an empty row, is never needed.
        if (count == kMaxSelectedRanges) {
            log.Log(LogLevel::Debug, "getRandR: size too small count = [" + std::to_string(count) + "]");
            break;
        }
    }
    // At most five rows are taken, so the marker lands at index 5 at the latest, the last slot of
    // the array.
    selection.rows[count] = nullptr;
    return count;
}

int32_t probeGetRoundedReading(RangeSelection& selection, int32_t code, int32_t unit, LogSink& log) {
    // Here 0 means an unchanged key, not an empty selection: the rows are still there to walk.
    if (code == selection.probe && unit == selection.unit) return 0;
    selection.rows[0] = nullptr;
    const int32_t count = getRandR(selection, code, unit, log);
    selection.probe = code;
    selection.unit = unit;
    return count;
}

}  // namespace ombrix
