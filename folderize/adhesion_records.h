// The test records of an adhesion tester and the files made from them.
//
// The tester's bytes begin with 6 header bytes; test records follow, of the size the gauge
// catalogue gives for the model (7 bytes for the PX-M, 8 for PX-A and VX), fields little-endian:
// pressure (2 bytes), rate (2), duration (2), dolly diameter in millimetres (PX) or limit code (VX)
// (1), and for VX a status byte (1).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/gauge_catalogue.h"
#include "base/log_sink.h"

namespace folderize {

// An adhesion tester's entry of the gauge catalogue: its label, record size and whether its values
// are shown raw.
using AdhesionModel = ombrix::GaugeModel;

inline constexpr int kAdhesionHeaderBytes = 6;

// A dolly's diameter scales the pressure and rate of PX records: value * multiplier / divisor.
struct DollyFactor {
    int diameter_mm;
    float multiplier;
    float divisor;
};

inline constexpr std::array<DollyFactor, 4> kDollyFactors{{
    {10, 4.0f, 1.0f},
    {14, 2.0f, 1.0f},
    {20, 1.0f, 1.0f},
    {50, 1.0f, 6.25f},
}};

// VX limits in pascal by limit code; codes above the last count as the last.
inline constexpr std::array<int, 9> kVXLimits{100, 200, 300, 400, 500, 600, 700, 800, 900};

// psi to MPa, in single precision as the files have always been made.
inline constexpr float kPsiToMPa = 0.00689476f;

// The number of whole test records in a tester's bytes (header included).
size_t AdhesionTestCount(std::span<const uint8_t> bytes, const AdhesionModel& model);

// Why bytes holding `tests` records cannot have come from a tester of `model` (more tests than its
// download can hold), or nothing when they can. Nothing is made of such a file: its outputs would
// be bounded by nothing but the file's size.
std::optional<std::string> TooManyAdhesionTests(size_t tests, const AdhesionModel& model);

// The factor of a dolly diameter; any diameter not in the table counts as 1.
DollyFactor DollyFactorFor(int diameter_mm);

// One test record in the words of the converter's files: each text is the number as readings.txt
// or the annotation shows it, rounded and in the unit the units word selects.
struct AdhesionTestTexts {
    std::string pressure;                 // readings.txt's Pressure column
    std::string rate;                     // the annotation's rate, in `rate_unit`
    std::string rate_unit;                // "MPa/sec", "psi/sec" or, for VX, "Pa/sec"
    double rate_value = 0;                // the rate before it was formatted, in `rate_unit`
    std::string duration;                 // seconds
    std::optional<std::string> dolly_mm;  // PX-M, PX-A: the dolly diameter
    std::optional<int> limit_pa;          // VX: the limit of the limit code
    std::optional<bool> passed;           // VX: the status byte
};

AdhesionTestTexts DescribeAdhesionRecord(const AdhesionModel& model,
                                         std::span<const uint8_t> record,
                                         std::string_view units_word);

// The whole test records in a tester's bytes, in order, after the 6 header bytes; bytes after the
// last whole record are left out.
std::vector<std::span<const uint8_t>> SplitAdhesionRecords(std::span<const uint8_t> bytes,
                                                           const AdhesionModel& model);

// The readings line text and the annotation of one record, `record` holding the record's bytes.
std::string AdhesionPressureText(const AdhesionModel& model, std::span<const uint8_t> record,
                                 std::string_view units_word);
std::string AdhesionAnnotation(const AdhesionModel& model, std::span<const uint8_t> record,
                               std::string_view units_word);

// readings.txt and one "annotation.%d.xml" per record in `folder`. A probe type other than the
// three models gives readings.txt with its column header line only. False when any file could not
// be written (the log says why); a record whose annotation file fails still gets its readings line.
bool WriteAdhesionRecords(std::span<const uint8_t> bytes, std::string_view probe_type,
                          std::string_view units_word, std::string_view folder,
                          ombrix::LogSink& log);

}  // namespace folderize
