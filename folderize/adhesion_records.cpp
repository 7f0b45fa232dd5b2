/*
 * Turns a tester's raw bytes into readings.txt and one annotation file per test.
 * WriteAdhesionRecords looks up the model, splits the bytes into records and has each one
 * described twice, once for its readings line and once for its annotation. Both texts come from
 * DescribeAdhesionRecord, so units and rounding are decided in one place. The count functions let
 * a caller refuse oversized input before anything is written.
 */
#include "folderize/adhesion_records.h"

#include "folderize/header_file.h"
#include "folderize/output_text.h"
#include "folderize/text_formats.h"

namespace folderize {

namespace {

constexpr const char* kReadingsHeader = "set_no,index,timestamp,Pressure\n";

// The fields as sent, widened to int but not yet scaled; the model decides what dolly_or_limit
// means.
struct AdhesionRecord {
    int pressure;
    int rate;
    int duration;
    int dolly_or_limit;
    int status;  // VX only
};

// The low byte comes first: 0x34, 0x12 reads as 0x1234, or 4660. Nothing here checks the length,
// so the record must hold at least 7 bytes, or 8 when the model's record size is above 7.
AdhesionRecord decode(const AdhesionModel& model, std::span<const uint8_t> r) {
    const auto u16 = [&](size_t at) { return r[at] | (r[at + 1] << 8); };
    return AdhesionRecord{u16(0), u16(2), u16(4), r[6], model.record_size > 7 ? r[7] : 0};
}

// Every step is kept in single precision, as the values have always been computed.
float dolly_scaled(int raw, const DollyFactor& dolly) {
    // Multiplying and dividing stay two separate steps, since one combined factor could round
    // differently. A raw 1000 on a 50 mm dolly gives 1000 * 1 / 6.25 = 160.
    const float multiplied = static_cast<float>(raw) * dolly.multiplier;
    return multiplied / dolly.divisor;
}

}  // namespace

size_t AdhesionTestCount(std::span<const uint8_t> bytes, const AdhesionModel& model) {
    const size_t header = static_cast<size_t>(kAdhesionHeaderBytes);
    // The sizes are unsigned, so input shorter than the header must leave here before the
    // subtraction wraps round. With 7-byte records, 25 bytes give (25 - 6) / 7 = 2 tests and the 5
    // spare bytes do not count.
    if (model.record_size <= 0 || bytes.size() < header) return 0;
    return (bytes.size() - header) / static_cast<size_t>(model.record_size);
}

std::optional<std::string> TooManyAdhesionTests(size_t tests, const AdhesionModel& model) {
    const size_t most = ombrix::MaxAdhesionTests(model);
    // Exactly the maximum is still accepted.
    if (tests <= most) return std::nullopt;
    return "it holds " + std::to_string(tests) + " tests, more than a " + std::string(model.label) +
           " tester can send (at most " + std::to_string(most) + ")";
}

DollyFactor DollyFactorFor(int diameter_mm) {
    for (const DollyFactor& factor : kDollyFactors) {
        if (factor.diameter_mm == diameter_mm) return factor;
    }
    return DollyFactor{diameter_mm, 1.0f, 1.0f};
}

// The spans point into the caller's bytes, which must outlive them. The record size must be above
// zero, because the loop advances by it.
std::vector<std::span<const uint8_t>> SplitAdhesionRecords(std::span<const uint8_t> bytes,
                                                           const AdhesionModel& model) {
    const size_t size = static_cast<size_t>(model.record_size);
    const size_t header = static_cast<size_t>(kAdhesionHeaderBytes);
    std::vector<std::span<const uint8_t>> records;
    // Adding on the right avoids an unsigned subtraction, so input shorter than the header simply
    // gives no records.
    for (size_t at = header; bytes.size() >= at + size; at += size) {
        records.push_back(bytes.subspan(at, size));
    }
    return records;
}

// Fills either the limit and pass fields (raw models) or the dolly field (the others); the
// annotation relies on the unset ones staying empty.
AdhesionTestTexts DescribeAdhesionRecord(const AdhesionModel& model,
                                         std::span<const uint8_t> record,
                                         std::string_view units_word) {
    const AdhesionRecord r = decode(model, record);
    AdhesionTestTexts texts;
    if (model.reads_raw_values) {
        // Clamped to the last index, so code 12 becomes 8 and reads as 900 Pa instead of running
        // past the table.
        const size_t code = std::min<size_t>(static_cast<size_t>(r.dolly_or_limit),
                                             kVXLimits.size() - 1);
        texts.pressure = FormatText("%d", r.pressure);
        texts.rate = FormatText("%d", r.rate);
        texts.rate_value = r.rate;
        texts.rate_unit = "Pa/sec";
        texts.duration = FormatText("%d", r.duration);
        texts.limit_pa = kVXLimits[code];
        texts.passed = r.status != 0;
        return texts;
    }
    const DollyFactor dolly = DollyFactorFor(r.dolly_or_limit);
    const float psi = dolly_scaled(r.pressure, dolly);
    // The rate arrives in tenths of psi per second, the duration in hundredths of a second.
    const float rate_psi = dolly_scaled(r.rate, dolly);
    // Any word other than the metric one selects psi. A raw pressure of 500 on a 14 mm dolly is
    // 1000 psi, shown as "1000.0", or as "6.89" in MPa.
    if (units_word == kMetric) {
        const float mpa = psi * kPsiToMPa;
        texts.pressure = FormatText("%.2f", static_cast<double>(mpa));
        const float rate_mpa = rate_psi * kPsiToMPa;
        const float per_second = rate_mpa * 0.1f;
        texts.rate = FormatText("%.1f", static_cast<double>(per_second));
        texts.rate_value = per_second;
        texts.rate_unit = "MPa/sec";
    } else {
        texts.pressure = FormatText("%.1f", static_cast<double>(psi));
        const float per_second = rate_psi * 0.1f;
        texts.rate = FormatText("%.1f", static_cast<double>(per_second));
        texts.rate_value = per_second;
        texts.rate_unit = "psi/sec";
    }
    // A raw duration of 1234 becomes "12.34"; the raw models above print theirs undivided.
    const float seconds = static_cast<float>(r.duration) / 100.0f;
    texts.duration = FormatText("%.2f", static_cast<double>(seconds));
    texts.dolly_mm = FormatText("%.0f", static_cast<double>(static_cast<float>(r.dolly_or_limit)));
    return texts;
}

std::string AdhesionPressureText(const AdhesionModel& model, std::span<const uint8_t> record,
                                 std::string_view units_word) {
    return DescribeAdhesionRecord(model, record, units_word).pressure;
}

// The optional fields choose the ending, for example "Rate 15.0 psi/sec, Dur. 12.34 sec, Dolly 20
// mm." or "Limit 300 Pa, Status: Pass." inside the tags.
std::string AdhesionAnnotation(const AdhesionModel& model, std::span<const uint8_t> record,
                               std::string_view units_word) {
    const AdhesionTestTexts t = DescribeAdhesionRecord(model, record, units_word);
    std::string text = "<location><attr>";
    text += "Rate " + t.rate + " " + t.rate_unit + ", ";
    text += "Dur. " + t.duration + " sec, ";
    if (t.limit_pa) text += FormatText("Limit %d Pa, ", *t.limit_pa);
    if (t.dolly_mm) text += "Dolly " + *t.dolly_mm + " mm.";
    // The first test asks whether a status exists at all, the second what it says.
    if (t.passed) text += *t.passed ? "Status: Pass." : "Status: Fail.";
    text += "</attr></location>";
    return text;
}

bool WriteAdhesionRecords(std::span<const uint8_t> bytes, std::string_view probe_type,
                          std::string_view units_word, std::string_view folder,
                          ombrix::LogSink& log) {
    OutputTextFile readings(FileInFolder(folder, "readings.txt"), OutputTextFile::Opening::Create,
                            log);
    // Without readings.txt the function gives up before any annotation is made.
    if (!readings.is_open()) return false;
    readings.Write(kReadingsHeader);
    bool all_written = true;
    if (const AdhesionModel* model = ombrix::FindAdhesionModel(probe_type)) {
        const std::vector<std::span<const uint8_t>> records = SplitAdhesionRecords(bytes, *model);
        // Counted from 1 because the number serves as both the index column and the annotation's
        // file name, which ties the two together. The set number is fixed at 1 and the timestamp
        // column stays empty, as in "1,3,,1000.0".
        for (size_t k = 1; k <= records.size(); ++k) {
            const std::span<const uint8_t> record = records[k - 1];
            const std::string number = std::to_string(k);
            readings.Write("1," + number + ",," + AdhesionPressureText(*model, record, units_word) +
                           "\n");
            OutputTextFile annotation(FileInFolder(folder, "annotation." + number + ".xml"),
                                      OutputTextFile::Opening::Create, log);
            // An annotation that cannot be made is skipped; the lost file still fails the run.
            if (!annotation.is_open()) {
                all_written = false;
                continue;
            }
            annotation.Write(AdhesionAnnotation(*model, record, units_word));
            // Close comes first in the && so that it runs even after an earlier file has failed;
            // the same order is kept for readings.txt below.
            all_written = annotation.Close() && all_written;
        }
    }
    return readings.Close() && all_written;
}

}  // namespace folderize
