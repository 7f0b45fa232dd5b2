#include "lib/session/probe_tables.h"

#include <stdexcept>

#include "lib/session/unit_conversion.h"

namespace ombrix {

namespace {

struct Range {
    float lower;
    float upper;
    float resolution;
};

constexpr Range kNoRange{kEmptyRangeBound, kEmptyRangeBound, -1.0f};

// Every probe but the climate probes has three rows per unit 0 to 5: its ranges, then empty rows.
constexpr int kRowsPerUnit = 3;
constexpr int kFirstClimateProbe = 24;
constexpr int kSecondClimateProbe = 25;
constexpr int kLastProbeCode = 41;

// Thickness probes are grouped by the ranges they share. Units 3 and 4 are the same for every
// set, unit 5 for every set but one.
struct RangeSet {
    std::array<int, 16> codes;
    int code_count;
    std::array<Range, 2> mils;
    std::array<Range, 2> microns;
    std::array<Range, 2> millimetres;
    Range plain;
};

constexpr Range kCelsius{0, 100, 1};
constexpr Range kFahrenheit{0, 100, 1};
constexpr Range kPlain{0, 999, 1};

constexpr RangeSet kRangeSets[] = {
    // S1
    {{0}, 1, {{{0, 1000, 0.01f}, kNoRange}}, {{{0, 30000, 1}, kNoRange}},
     {{{0, 30, 0.01f}, kNoRange}}, kPlain},
    // S2
    {{1, 2, 3, 5, 6, 7, 19, 20, 21, 22, 34, 35, 36, 37, 38, 39}, 16,
     {{{0, 2, 0.05f}, {2, 9999, 0.1f}}}, {{{0, 50, 1}, {50, 9999, 2}}},
     {{{0, 2, 0.01f}, kNoRange}}, kPlain},
    // S3
    {{4}, 1, {{{0, 999, 0.5f}, kNoRange}}, {{{0, 7000, 10}, kNoRange}},
     {{{0, 7, 0.01f}, kNoRange}}, kPlain},
    // S4
    {{8, 9, 10, 11, 12, 13, 23}, 7, {{{0, 4, 0.01f}, {4, 9999, 0.1f}}},
     {{{0, 100, 0.5f}, {100, 9999, 2}}}, {{{0, 1, 0.01f}, kNoRange}}, kPlain},
    // S5
    {{14, 15, 16, 27, 28}, 5, {{{0, 999, 0.5f}, kNoRange}}, {{{0, 9999, 10}, kNoRange}},
     {{{0, 7, 0.01f}, kNoRange}}, kPlain},
    // S6
    {{17, 18}, 2, {{{0, 9999, 1}, kNoRange}}, {{{0, 9999, 20}, kNoRange}},
     {{{0, 21, 0.02f}, kNoRange}}, kPlain},
    // S7
    {{26}, 1, {{{0, 20000, 1}, kNoRange}}, {{{0, 9999000, 1}, kNoRange}},
     {{{0, 999, 0.01f}, kNoRange}}, {0, 100, 1}},
    // S8
    {{29, 30, 31, 32}, 4, {{{0, 80, 0.1f}, kNoRange}}, {{{0, 2000, 2}, kNoRange}},
     {{{0, 2, 0.01f}, kNoRange}}, kPlain},
    // S9
    {{33, 40}, 2, {{{0, 9999, 1}, kNoRange}}, {{{0, 9999, 20}, kNoRange}},
     {{{0, 20, 0.02f}, kNoRange}}, kPlain},
    // S10
    {{41}, 1, {{{0, 40, 0.1f}, kNoRange}}, {{{0, 1000, 1}, kNoRange}},
     {{{0, 20, 0.02f}, kNoRange}}, kPlain},
};

// The climate probes have two groups of three rows per unit 0 to 5, each one range and two empty
// rows; the second climate probe also has one row for each temperature-difference unit.
struct ClimateUnit {
    Range first;
    Range second;
};

constexpr ClimateUnit kClimateUnits[] = {
    {{-20, 80, 0.1f}, {-20, 80, 0.1f}},      // unit 0
    {{-999, 999, 0.1f}, {-4, 176, 0.1f}},    // unit 1
    {{-999, 999, 0.1f}, {0, 100, 1}},        // unit 2
    {{0, 100, 0.1f}, {-999, 999, 0.1f}},     // unit 3
    {{-4, 176, 0.1f}, {-999, 999, 0.1f}},    // unit 4
    {{0, 100, 1}, {0, 100, 0.1f}},           // unit 5
};
constexpr Range kClimateCelsiusDifference{-100, 100, 0.1f};
constexpr Range kClimateFahrenheitDifference{-176, 176, 0.1f};

constexpr const RangeSet& SetOf(int code) {
    for (const RangeSet& set : kRangeSets) {
        for (int i = 0; i < set.code_count; ++i) {
            if (set.codes[i] == code) return set;
        }
    }
    throw std::logic_error("probe code in no range set");
}

class RangeTableBuilder {
public:
    constexpr void Add(int code, int unit, const Range& r) {
        rows_.at(count_++) = ProbeRangeRow{code, unit, "%5.2f", r.lower, r.upper, r.resolution};
    }
    // The unit's ranges, then empty rows up to three.
    constexpr void AddUnit(int code, int unit, const std::array<Range, 2>& ranges) {
        int added = 0;
        for (const Range& r : ranges) {
            if (r.upper == kEmptyRangeBound) continue;
            Add(code, unit, r);
            ++added;
        }
        for (; added < kRowsPerUnit; ++added) Add(code, unit, kNoRange);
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
        if (code == kFirstClimateProbe || code == kSecondClimateProbe) {
            for (int unit = kUnitMils; unit <= kUnitPlain; ++unit) {
                table.AddUnit(code, unit, {kClimateUnits[unit].first, kNoRange});
                table.AddUnit(code, unit, {kClimateUnits[unit].second, kNoRange});
            }
            if (code == kSecondClimateProbe) {
                table.Add(code, kUnitCelsiusDifference, kClimateCelsiusDifference);
                table.Add(code, kUnitFahrenheitDifference, kClimateFahrenheitDifference);
            }
            continue;
        }
        const RangeSet& set = SetOf(code);
        table.AddUnit(code, kUnitMils, set.mils);
        table.AddUnit(code, kUnitMicrons, set.microns);
        table.AddUnit(code, kUnitMillimetres, set.millimetres);
        table.AddUnit(code, kUnitCelsius, {kCelsius, kNoRange});
        table.AddUnit(code, kUnitFahrenheit, {kFahrenheit, kNoRange});
        table.AddUnit(code, kUnitPlain, {set.plain, kNoRange});
    }
    return table.Finish();
}

// Codes 27 and 28 are probes of the same kind as 14 and 16 and report themselves by those names.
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
        rows[code] = ProbeTypeRow{code, {'Q', static_cast<char>('0' + shown / 10),
                                         static_cast<char>('0' + shown % 10), '\0'}};
    }
    return rows;
}

}  // namespace

constexpr std::array<ProbeTypeRow, kProbeTypeCount> ProbeTypeTable = BuildTypeTable();
constexpr std::array<ProbeRangeRow, kProbeRangeCount> ProbeRangeTable = BuildRangeTable();

}  // namespace ombrix
