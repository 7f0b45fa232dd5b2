#include "lib/postprocess/probe_tables.h"

#include <stdexcept>

#include "lib/postprocess/unit_conversion.h"

namespace ombrix {

namespace {

struct Range {
    float lower = kEmptyRangeBound;
    float upper = kEmptyRangeBound;
    float resolution = -1.0f;
};

constexpr bool IsEmpty(const Range& r) { return r.upper == kEmptyRangeBound; }

// Every probe but the climate probes has three rows per unit 0 to 5: its ranges, then empty rows.
constexpr int kRowsPerUnit = 3;
constexpr int kLastProbeCode = 41;

// Thickness probes are grouped in sets that share their ranges. Units 3 and 4 are the same for
// every set, unit 5 for every set but S7.
struct RangeSet {
    Range mils[2];
    Range microns[2];
    Range millimetres[2];
    Range plain = {0, 999, 1};
};
constexpr Range kCelsius{0, 100, 1};
constexpr Range kFahrenheit{0, 100, 1};

enum RangeSetName { S1, S2, S3, S4, S5, S6, S7, S8, S9, S10, kClimate };

// clang-format off
constexpr RangeSet kRangeSets[] = {
    //        unit 0 (mils), unit 1 (microns), unit 2 (millimetres) [, unit 5]
    /* S1  */ {{{0, 1000, 0.01f}}, {{0, 30000, 1}}, {{0, 30, 0.01f}}},
    /* S2  */ {{{0, 2, 0.05f}, {2, 9999, 0.1f}}, {{0, 50, 1}, {50, 9999, 2}}, {{0, 2, 0.01f}}},
    /* S3  */ {{{0, 999, 0.5f}}, {{0, 7000, 10}}, {{0, 7, 0.01f}}},
    /* S4  */ {{{0, 4, 0.01f}, {4, 9999, 0.1f}}, {{0, 100, 0.5f}, {100, 9999, 2}}, {{0, 1, 0.01f}}},
    /* S5  */ {{{0, 999, 0.5f}}, {{0, 9999, 10}}, {{0, 7, 0.01f}}},
    /* S6  */ {{{0, 9999, 1}}, {{0, 9999, 20}}, {{0, 21, 0.02f}}},
    /* S7  */ {{{0, 20000, 1}}, {{0, 9999000, 1}}, {{0, 999, 0.01f}}, {0, 100, 1}},
    /* S8  */ {{{0, 80, 0.1f}}, {{0, 2000, 2}}, {{0, 2, 0.01f}}},
    /* S9  */ {{{0, 9999, 1}}, {{0, 9999, 20}}, {{0, 20, 0.02f}}},
    /* S10 */ {{{0, 40, 0.1f}}, {{0, 1000, 1}}, {{0, 20, 0.02f}}},
};

// The range set of each probe code, by code.
constexpr RangeSetName kSetOfProbe[kLastProbeCode + 1] = {
    /*  0.. 9 */ S1, S2, S2, S2, S3, S2, S2, S2, S4, S4,
    /* 10..19 */ S4, S4, S4, S4, S5, S5, S5, S6, S6, S2,
    /* 20..29 */ S2, S2, S2, S4, kClimate, kClimate, S7, S5, S5, S8,
    /* 30..39 */ S8, S8, S8, S9, S2, S2, S2, S2, S2, S2,
    /* 40..41 */ S9, S10,
};

// The climate probes have two groups of three rows per unit 0 to 5, each one range and two empty
// rows; the second climate probe (25) also has one row for each temperature-difference unit.
struct ClimateUnit {
    Range first;
    Range second;
};
constexpr ClimateUnit kClimateUnits[] = {
    {{-20, 80, 0.1f},   {-20, 80, 0.1f}},    // unit 0
    {{-999, 999, 0.1f}, {-4, 176, 0.1f}},    // unit 1
    {{-999, 999, 0.1f}, {0, 100, 1}},        // unit 2
    {{0, 100, 0.1f},    {-999, 999, 0.1f}},  // unit 3
    {{-4, 176, 0.1f},   {-999, 999, 0.1f}},  // unit 4
    {{0, 100, 1},       {0, 100, 0.1f}},     // unit 5
};
// clang-format on
constexpr int kProbeWithDifferences = 25;
constexpr Range kClimateCelsiusDifference{-100, 100, 0.1f};
constexpr Range kClimateFahrenheitDifference{-176, 176, 0.1f};

class RangeTableBuilder {
public:
    constexpr void Add(int code, int unit, const Range& r) {
        rows_.at(count_++) = ProbeRangeRow{code, unit, "%5.2f", r.lower, r.upper, r.resolution};
    }
    // The unit's ranges, then empty rows up to three.
    constexpr void AddUnit(int code, int unit, const Range (&ranges)[2]) {
        int added = 0;
        for (const Range& r : ranges) {
            if (IsEmpty(r)) continue;
            Add(code, unit, r);
            ++added;
        }
        for (; added < kRowsPerUnit; ++added) Add(code, unit, Range{});
    }
    constexpr std::array<ProbeRangeRow, kProbeRangeCount> Finish() const {
        if (count_ != rows_.size()) throw std::logic_error("range table not filled");
        return rows_;
    }

private:
    std::array<ProbeRangeRow, kProbeRangeCount> rows_{};
    size_t count_ = 0;
};

constexpr std::array<ProbeRangeRow, kProbeRangeCount> BuildRangeTable() {
    RangeTableBuilder table;
    for (int code = 0; code <= kLastProbeCode; ++code) {
        if (kSetOfProbe[code] == kClimate) {
            for (int unit = kUnitMils; unit <= kUnitPlain; ++unit) {
                table.AddUnit(code, unit, {kClimateUnits[unit].first, {}});
                table.AddUnit(code, unit, {kClimateUnits[unit].second, {}});
            }
            if (code == kProbeWithDifferences) {
                table.Add(code, kUnitCelsiusDifference, kClimateCelsiusDifference);
                table.Add(code, kUnitFahrenheitDifference, kClimateFahrenheitDifference);
            }
            continue;
        }
        const RangeSet& set = kRangeSets[kSetOfProbe[code]];
        table.AddUnit(code, kUnitMils, set.mils);
        table.AddUnit(code, kUnitMicrons, set.microns);
        table.AddUnit(code, kUnitMillimetres, set.millimetres);
        table.AddUnit(code, kUnitCelsius, {kCelsius, {}});
        table.AddUnit(code, kUnitFahrenheit, {kFahrenheit, {}});
        table.AddUnit(code, kUnitPlain, {set.plain, {}});
    }
    return table.Finish();
}

// Codes 27 and 28 carry the names of codes 14 and 16.
constexpr int NameSourceOf(int code) {
    if (code == 27) return 14;
    if (code == 28) return 16;
    return code;
}

constexpr std::array<ProbeTypeRow, kProbeTypeCount> BuildTypeTable() {
    std::array<ProbeTypeRow, kProbeTypeCount> rows{};
    rows[0] = ProbeTypeRow{0, "None"};
    for (int code = 1; code < static_cast<int>(kProbeTypeCount); ++code) {
        const int shown = NameSourceOf(code);
        rows[code] = ProbeTypeRow{
            code,
            {'Q', static_cast<char>('0' + shown / 10), static_cast<char>('0' + shown % 10), '\0'}};
    }
    return rows;
}

}  // namespace

constexpr std::array<ProbeTypeRow, kProbeTypeCount> ProbeTypeTable = BuildTypeTable();
constexpr std::array<ProbeRangeRow, kProbeRangeCount> ProbeRangeTable = BuildRangeTable();

}  // namespace ombrix
