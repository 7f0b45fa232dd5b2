// The rows the archive keeps of a download, made from its model: the download's own row, each
// batch's row with its quantities and statistics, one row per reading value, the verdicts of the
// rules its document asks for, one row per adhesion test. `add` stores them, `check` makes them
// again from the stored file and compares, `batches --rule` turns them back into batches to judge.
//
// Texts are stored as well-formed UTF-8 whatever bytes the gauge sent (a byte that begins no
// sequence, and a NUL, become U+FFFD, as convert writes the first), identically on both engines;
// the stored file keeps every byte. A value is kept twice: the number where its text is a plain
// decimal number, and the text as the gauge wrote it.
//
// A batch's identity is the SHA-256 of its canonical form: the gauge's family, kind, model and
// serial, then every field of the batch as the model holds it (name, set, root batch, time, probe
// type and serial, coating, substrate, adjustment, PA2 limits, PSPC setpoint, NDFT, count,
// quantities and units, statistics, and each reading's index, time and values), each field as
// "-" when absent or "=" and its length, ":" and its bytes, in that order. Only batches that are
// byte for byte the same in all of it are kept once; the identity is of the bytes the gauge sent,
// before any of them was replaced for storage.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/export/export_model.h"

namespace ombrix::inspection::archive {

// `text` as the archive stores it.
std::string StoredText(std::string_view text);
std::optional<std::string> StoredText(const std::optional<std::string>& text);

// The number a value text holds, where it is a plain decimal number ("1.40", " 12", "2.5e3"), as
// download.json reads it; nothing for any other text ("---", "OL") or none.
std::optional<double> NumberOf(const std::optional<std::string>& text);

// A time as the typed columns hold it, and the gauge's text where it is no time of the calendar
// ("2024-03-05T14:07:-5"): then the typed column is empty and the text is kept beside it.
struct StoredTime {
    std::optional<std::string> time;  // "YYYY-MM-DDTHH:MM:SS"
    std::optional<std::string> text;  // only when `time` could not be made of it
    bool operator==(const StoredTime&) const = default;
};
StoredTime StoredTimeOf(const std::optional<std::string>& text);
// The time as the model held it.
std::optional<std::string> ModelTimeOf(const StoredTime& stored);

std::string FamilyName(GaugeFamily family);  // "thickness", "climate", "adhesion"

struct DownloadRow {
    std::string family;
    std::string kind;
    std::optional<std::string> model;
    std::string serial;
    std::optional<std::string> firmware;
    std::string units;  // "metric", "imperial"
    std::optional<std::string> pressure_unit;  // testers
    std::optional<std::string> rate_unit;
    bool operator==(const DownloadRow&) const = default;
};
DownloadRow DownloadRowOf(const Download& model);

struct QuantityRow {
    std::string name;
    std::string unit;
    std::optional<std::string> count, min, max, mean, stddev;  // the gauge's texts
    bool operator==(const QuantityRow&) const = default;
};

struct BatchRow {
    std::string identity;
    std::string family, kind;
    std::optional<std::string> model;
    std::string serial;
    std::string name;
    int64_t set_number = 1;
    std::optional<std::string> root_batch;
    StoredTime time;
    std::optional<std::string> probe_type, probe_serial, coating, substrate, calibration;
    bool pa2 = false;  // the batch uses the download's PA2 limits
    std::optional<std::string> pa2_max, pa2_min, pa2_percent_max, pa2_percent_min, pa2_spots,
        pa2_readings;
    std::optional<std::string> pspc_setpoint, ndft, count;
    int64_t reading_count = 0;
    std::vector<QuantityRow> quantities;  // in the model's order
    bool operator==(const BatchRow&) const = default;
};
BatchRow BatchRowOf(const Download& model, const Batch& batch);

// The identity of `batch` of `model` (see the top of this file).
std::string BatchIdentity(const Download& model, const Batch& batch);

// One reading value: the reading's position in the batch (from 0), its index and time, the
// quantity and its unit, the number and the text.
struct ReadingCell {
    int64_t position = 0;
    std::optional<int64_t> index;
    StoredTime time;
    std::string quantity;
    std::string unit;
    std::optional<double> value;
    std::optional<std::string> text;
    bool operator==(const ReadingCell&) const = default;
};
// Each reading value of `batch` in the order the readings table keeps them: by position, then by
// the quantity's name.
void ForEachReadingCell(const Batch& batch, const std::function<void(const ReadingCell&)>& visit);

struct VerdictRow {
    std::string rule;
    std::optional<bool> passed;  // none: not judged
    bool operator==(const VerdictRow&) const = default;
};
// The verdicts of the rules `batch`'s document asks for, whatever else `model` was judged by.
std::vector<VerdictRow> DocumentVerdicts(const Download& model, const Batch& batch);

struct TestRow {
    int64_t number = 0;
    std::optional<std::string> pressure, rate, duration, dolly_mm;  // the tester's texts
    std::optional<int64_t> limit_pa;
    std::optional<bool> passed;
    bool operator==(const TestRow&) const = default;
};
TestRow TestRowOf(const AdhesionTest& test);

// Whether the archive would keep the same rows of `a` and `b`: the download's record, every
// batch's identity, every test.
bool SameRows(const Download& a, const Download& b);

// A batch made again of its rows and its readings' cells (in ForEachReadingCell's order), for the
// rules to judge.
Batch BatchOfRows(const BatchRow& row, const std::vector<ReadingCell>& cells);

}  // namespace ombrix::inspection::archive
