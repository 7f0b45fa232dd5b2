/*
 * Turns a download's model into the flat rows an archive stores, and a batch's rows back into a
 * model batch. Names and value texts pass through StoredText on their way into rows, while
 * BatchIdentity hashes them before that replacement, so batches whose rows read alike can still
 * differ in identity. ForEachReadingCell and BatchOfRows are a pair: the first hands out cells by
 * position and then by quantity name, the second needs that order to put the values back. No state
 * is kept between calls.
 */
#include "inspection/archive/stored_rows.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/number_text.h"
#include "inspection/archive/digest.h"
#include "inspection/export/download_time.h"
#include "inspection/export/utf8_text.h"
#include "inspection/verdicts/verdicts.h"

namespace ombrix::inspection::archive {

namespace {

// The canonical form's fields, fed to the hash as they come (see stored_rows.h).
class Canonical {
public:
    void Field(std::string_view text) {
        // The length in front keeps neighbouring fields apart: "ab" then "c" gives =2:ab=1:c,
        // while "a" then "bc" gives =1:a=2:bc, so the two hash differently.
        const std::string head = "=" + std::to_string(text.size()) + ":";
        hash_.Add(head);
        hash_.Add(text);
    }
    void Field(const std::optional<std::string>& text) {
        if (text) {
            Field(std::string_view(*text));
        } else {
            // An absent text must not hash like an empty one, which gives =0: instead.
            hash_.Add("-");
        }
    }
    void Number(int64_t value) { Field(std::string_view(std::to_string(value))); }
    std::string Digest() { return hash_.HexDigest(); }

private:
    Sha256 hash_;
};

// The order of a batch's quantities by name, as the readings table's key orders them.
std::vector<size_t> ByName(const std::vector<Quantity>& quantities) {
    // Indices are sorted, not the quantities, so that values and statistics can still be found by
    // the model's position: names RH, Ta, DP give 2, 0, 1. The sort is stable, so quantities of
    // the same name keep the model's order.
    std::vector<size_t> order(quantities.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return quantities[a].name < quantities[b].name;
    });
    return order;
}

}  // namespace

std::string StoredText(std::string_view text) {
    std::string out = WellFormedUtf8(text);
    // PostgreSQL's texts cannot hold a NUL: both engines keep U+FFFD in its place.
    for (size_t at = out.find('\0'); at != std::string::npos; at = out.find('\0', at)) {
        // The search resumes at the replacement, which holds no NUL, so it moves on to the next
        // one and the loop ends.
        out.replace(at, 1, kReplacementCharacter);
    }
    return out;
}

std::optional<std::string> StoredText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return StoredText(std::string_view(*text));
}

std::optional<double> NumberOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const NumberText n = ReadNumberText(*text);
    // An infinite or NaN result counts as no number; the cell still carries the text.
    if (n.kind == NumberText::Kind::NotANumber || !std::isfinite(n.decimal)) return std::nullopt;
    return n.decimal;
}

StoredTime StoredTimeOf(const std::optional<std::string>& text) {
    if (!text) return {};
    // The length alone does not prove a time: 2024-03-05T14:07:-5 also has 19 characters, so the
    // text must be readable as a date and time too. At most one of the two members is set, which
    // ModelTimeOf relies on.
    if (text->size() == 19 && SecondsOfDateTimeText(*text)) return {*text, std::nullopt};
    return {std::nullopt, StoredText(std::string_view(*text))};
}

std::optional<std::string> ModelTimeOf(const StoredTime& stored) {
    return stored.time ? stored.time : stored.text;
}

// These words go into BatchIdentity's hash as well as the rows, so changing one changes the
// identity of every batch of that family. A value outside the enumerators reads as thickness.
std::string FamilyName(GaugeFamily family) {
    switch (family) {
        case GaugeFamily::Thickness: return "thickness";
        case GaugeFamily::Climate: return "climate";
        case GaugeFamily::Adhesion: return "adhesion";
    }
    return "thickness";
}

DownloadRow DownloadRowOf(const Download& model) {
    DownloadRow row;
    row.family = FamilyName(model.family);
    row.kind = StoredText(std::string_view(model.kind));
    row.model = StoredText(model.model);
    row.serial = StoredText(std::string_view(model.serial));
    row.firmware = StoredText(model.firmware);
    row.units = std::string(UnitSystemName(model.units));
    // Left empty for the other families, so units set in such a model make no difference to
    // SameRows.
    if (model.family == GaugeFamily::Adhesion) {
        row.pressure_unit = model.pressure_unit;
        row.rate_unit = model.rate_unit;
    }
    return row;
}

BatchRow BatchRowOf(const Download& model, const Batch& batch) {
    BatchRow row;
    row.identity = BatchIdentity(model, batch);
    row.family = FamilyName(model.family);
    row.kind = StoredText(std::string_view(model.kind));
    row.model = StoredText(model.model);
    row.serial = StoredText(std::string_view(model.serial));
    row.name = StoredText(std::string_view(batch.name));
    row.set_number = batch.set_number;
    row.root_batch = StoredText(batch.root_batch);
    row.time = StoredTimeOf(batch.timestamp);
    row.probe_type = StoredText(batch.probe_type);
    row.probe_serial = StoredText(batch.probe_serial);
    row.coating = StoredText(batch.coating);
    row.substrate = StoredText(batch.substrate);
    row.calibration = StoredText(batch.calibration);
    // The flag keeps limits whose six texts are all absent apart from no limits at all;
    // BatchOfRows looks at the flag alone.
    if (batch.pa2) {
        row.pa2 = true;
        row.pa2_max = StoredText(batch.pa2->maximum);
        row.pa2_min = StoredText(batch.pa2->minimum);
        row.pa2_percent_max = StoredText(batch.pa2->percent_maximum);
        row.pa2_percent_min = StoredText(batch.pa2->percent_minimum);
        row.pa2_spots = StoredText(batch.pa2->spots);
        row.pa2_readings = StoredText(batch.pa2->readings);
    }
    row.pspc_setpoint = StoredText(batch.pspc_setpoint);
    row.ndft = StoredText(batch.ndft);
    row.count = StoredText(batch.count);
    row.reading_count = static_cast<int64_t>(batch.readings.size());
    for (size_t q = 0; q < batch.quantities.size(); ++q) {
        // Statistics may be fewer than quantities: a quantity without them still gets its row,
        // with all five statistics absent. BatchIdentity treats them the same way.
        const Statistics s = q < batch.statistics.size() ? batch.statistics[q] : Statistics{};
        row.quantities.push_back({StoredText(std::string_view(batch.quantities[q].name)),
                                  StoredText(std::string_view(batch.quantities[q].unit)),
                                  StoredText(s.count), StoredText(s.minimum), StoredText(s.maximum),
                                  StoredText(s.mean), StoredText(s.deviation)});
    }
    return row;
}

// The order and form of the fields are part of the result: moving, adding or dropping one changes
// the identities, and stored ones no longer match. Firmware and the download's unit system are not
// hashed, so a batch read again after a firmware change keeps its identity if the rest is the
// same.
std::string BatchIdentity(const Download& model, const Batch& batch) {
    Canonical c;
    c.Field(std::string_view("ombrix batch 2"));
    c.Field(std::string_view(FamilyName(model.family)));
    c.Field(std::string_view(model.kind));
    c.Field(model.model);
    c.Field(std::string_view(model.serial));
    c.Field(std::string_view(batch.name));
    c.Number(batch.set_number);
    c.Field(batch.root_batch);
    c.Field(batch.timestamp);
    for (const auto* text : {&batch.probe_type, &batch.probe_serial, &batch.coating,
                             &batch.substrate, &batch.calibration}) {
        c.Field(*text);
    }
    // Present limits begin with a marker field and absent ones are a single "-", so six absent
    // texts (=3:pa2 and six dashes) differ from no limits.
    if (batch.pa2) {
        c.Field(std::string_view("pa2"));
        for (const auto* text : {&batch.pa2->maximum, &batch.pa2->minimum,
                                 &batch.pa2->percent_maximum, &batch.pa2->percent_minimum,
                                 &batch.pa2->spots, &batch.pa2->readings}) {
            c.Field(*text);
        }
    } else {
        c.Field(std::nullopt);
    }
    c.Field(batch.pspc_setpoint);
    c.Field(batch.ndft);
    c.Field(batch.count);
    // A count goes before each list so that its end is known: without it, a value of one reading
    // could pass for the index of the next.
    c.Number(static_cast<int64_t>(batch.quantities.size()));
    for (size_t q = 0; q < batch.quantities.size(); ++q) {
        c.Field(std::string_view(batch.quantities[q].name));
        c.Field(std::string_view(batch.quantities[q].unit));
        const Statistics s = q < batch.statistics.size() ? batch.statistics[q] : Statistics{};
        for (const auto* text : {&s.count, &s.minimum, &s.maximum, &s.mean, &s.deviation}) {
            c.Field(*text);
        }
    }
    c.Number(static_cast<int64_t>(batch.readings.size()));
    for (const Reading& reading : batch.readings) {
        c.Field(reading.index ? std::optional<std::string>(std::to_string(*reading.index))
                              : std::nullopt);
        c.Field(reading.timestamp);
        c.Number(static_cast<int64_t>(reading.values.size()));
        for (const ValueText& value : reading.values) c.Field(value);
    }
    return c.Digest();
}

void ForEachReadingCell(const Batch& batch, const std::function<void(const ReadingCell&)>& visit) {
    const std::vector<size_t> order = ByName(batch.quantities);
    std::vector<std::string> names, units;
    for (const Quantity& q : batch.quantities) {
        names.push_back(StoredText(std::string_view(q.name)));
        units.push_back(StoredText(std::string_view(q.unit)));
    }
    // One cell is filled again for every call, so `visit` must copy what it wants to keep. Two
    // readings of three quantities give six calls; a batch without quantities gives none, even
    // when it has readings.
    ReadingCell cell;
    for (size_t r = 0; r < batch.readings.size(); ++r) {
        const Reading reading = batch.readings[r];
        cell.position = static_cast<int64_t>(r);
        cell.index = reading.index ? std::optional<int64_t>(*reading.index) : std::nullopt;
        cell.time = StoredTimeOf(reading.timestamp);
        for (const size_t q : order) {
            // A reading shorter than the quantities still gets a cell for each, with neither
            // number nor text, because BatchOfRows counts on the full set. Values beyond the
            // quantities are not visited.
            const ValueText value = q < reading.values.size() ? reading.values[q] : std::nullopt;
            cell.quantity = names[q];
            cell.unit = units[q];
            cell.value = NumberOf(value);
            cell.text = StoredText(value);
            visit(cell);
        }
    }
}

std::vector<VerdictRow> DocumentVerdicts(const Download& model, const Batch& batch) {
    // The rules are applied to a one-batch download made here, so neither argument is changed. No
    // rules of the caller's are passed in, and what ends up in `unfit` is dropped.
    Download one;
    one.family = model.family;
    one.kind = model.kind;
    one.units = model.units;
    one.batches.push_back(batch);
    std::vector<std::string> unfit;
    verdicts::ApplyVerdicts(one, {}, unfit);
    std::vector<VerdictRow> rows;
    for (const Verdict& v : one.batches.front().verdicts) rows.push_back({v.rule, v.passed});
    return rows;
}

TestRow TestRowOf(const AdhesionTest& test) {
    TestRow row;
    row.number = test.number;
    row.pressure = StoredText(std::optional<std::string>(test.pressure));
    row.rate = StoredText(std::optional<std::string>(test.rate));
    row.duration = StoredText(std::optional<std::string>(test.duration));
    row.dolly_mm = StoredText(test.dolly_mm);
    if (test.limit_pa) row.limit_pa = *test.limit_pa;
    row.passed = test.passed;
    return row;
}

bool SameRows(const Download& a, const Download& b) {
    // Sizes are compared before the loops, which index both sides alike. Order counts: the same
    // batches in another order are not the same rows.
    if (!(DownloadRowOf(a) == DownloadRowOf(b)) || a.batches.size() != b.batches.size() ||
        a.tests.size() != b.tests.size()) {
        return false;
    }
    for (size_t i = 0; i < a.batches.size(); ++i) {
        if (BatchIdentity(a, a.batches[i]) != BatchIdentity(b, b.batches[i])) return false;
    }
    for (size_t i = 0; i < a.tests.size(); ++i) {
        if (!(TestRowOf(a.tests[i]) == TestRowOf(b.tests[i]))) return false;
    }
    return true;
}

Batch BatchOfRows(const BatchRow& row, const std::vector<ReadingCell>& cells) {
    Batch batch;
    batch.name = row.name;
    batch.set_number = static_cast<int>(row.set_number);
    batch.root_batch = row.root_batch;
    batch.timestamp = ModelTimeOf(row.time);
    batch.probe_type = row.probe_type;
    batch.probe_serial = row.probe_serial;
    batch.coating = row.coating;
    batch.substrate = row.substrate;
    batch.calibration = row.calibration;
    if (row.pa2) {
        batch.pa2 = PA2Limits{row.pa2_max,        row.pa2_min,   row.pa2_percent_max,
                              row.pa2_percent_min, row.pa2_spots, row.pa2_readings};
    }
    batch.pspc_setpoint = row.pspc_setpoint;
    batch.ndft = row.ndft;
    batch.count = row.count;
    for (const QuantityRow& q : row.quantities) {
        batch.quantities.push_back({q.name, q.unit});
        batch.statistics.push_back({q.count, q.min, q.max, q.mean, q.stddev});
    }
    // The cells come by position and the quantity's name; the model's values are in its order.
    const std::vector<size_t> order = ByName(batch.quantities);
    Reading reading;
    // -1 stands for no reading begun. Positions start at 0, so the first flush adds nothing, and
    // an empty list of cells gives no readings.
    int64_t position = -1;
    size_t next = 0;
    const auto flush = [&] {
        if (position >= 0) batch.readings.push_back(reading);
    };
    for (const ReadingCell& cell : cells) {
        if (cell.position != position) {
            flush();
            position = cell.position;
            reading = Reading{};
            reading.index = cell.index ? std::optional<long long>(*cell.index) : std::nullopt;
            reading.timestamp = ModelTimeOf(cell.time);
            reading.values.assign(batch.quantities.size(), std::nullopt);
            next = 0;
        }
        // The cell's quantity name is not looked at, only its place in the reading. For quantities
        // Ta, RH the order is 1, 0, so the first cell (RH) fills values[1] and the second (Ta)
        // values[0]. A cell left out would put the later ones under the wrong quantity; cells
        // beyond the quantities are ignored.
        if (next < order.size()) reading.values[order[next++]] = cell.text;
    }
    // The last reading has no later position to end it.
    flush();
    return batch;
}

}  // namespace ombrix::inspection::archive
