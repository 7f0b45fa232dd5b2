#include "folderize/adhesion_records.h"

#include "folderize/header_file.h"
#include "folderize/output_text.h"
#include "folderize/text_formats.h"

namespace folderize {

namespace {

constexpr const char* kReadingsHeader = "set_no,index,timestamp,Pressure\n";

struct AdhesionRecord {
    int pressure;
    int rate;
    int duration;
    int dolly_or_limit;
    int status;  // VX only
};

AdhesionRecord decode(const AdhesionModel& model, std::span<const uint8_t> r) {
    const auto u16 = [&](size_t at) { return r[at] | (r[at + 1] << 8); };
    return AdhesionRecord{u16(0), u16(2), u16(4), r[6], model.record_size > 7 ? r[7] : 0};
}

// Every step is kept in single precision, as the values have always been computed.
float dolly_scaled(int raw, const DollyFactor& dolly) {
    const float multiplied = static_cast<float>(raw) * dolly.multiplier;
    return multiplied / dolly.divisor;
}

}  // namespace

DollyFactor DollyFactorFor(int diameter_mm) {
    for (const DollyFactor& factor : kDollyFactors) {
        if (factor.diameter_mm == diameter_mm) return factor;
    }
    return DollyFactor{diameter_mm, 1.0f, 1.0f};
}

std::string AdhesionPressureText(const AdhesionModel& model, std::span<const uint8_t> record,
                                 std::string_view units_word) {
    const AdhesionRecord r = decode(model, record);
    if (model.reads_raw_values) return FormatText("%d", r.pressure);
    const float psi = dolly_scaled(r.pressure, DollyFactorFor(r.dolly_or_limit));
    if (units_word == kMetric) {
        const float mpa = psi * kPsiToMPa;
        return FormatText("%.2f", static_cast<double>(mpa));
    }
    return FormatText("%.1f", static_cast<double>(psi));
}

std::string AdhesionAnnotation(const AdhesionModel& model, std::span<const uint8_t> record,
                               std::string_view units_word) {
    const AdhesionRecord r = decode(model, record);
    std::string text = "<location><attr>";
    if (model.reads_raw_values) {
        const size_t code = std::min<size_t>(static_cast<size_t>(r.dolly_or_limit),
                                             kVXLimits.size() - 1);
        text += FormatText("Rate %d Pa/sec, ", r.rate);
        text += FormatText("Dur. %d sec, ", r.duration);
        text += FormatText("Limit %d Pa, ", kVXLimits[code]);
        text += r.status == 0 ? "Status: Fail." : "Status: Pass.";
    } else {
        // The rate arrives in tenths of psi per second, the duration in hundredths of a second.
        const float rate_psi = dolly_scaled(r.rate, DollyFactorFor(r.dolly_or_limit));
        if (units_word == kMetric) {
            const float rate_mpa = rate_psi * kPsiToMPa;
            const float per_second = rate_mpa * 0.1f;
            text += FormatText("Rate %.1f MPa/sec, ", static_cast<double>(per_second));
        } else {
            const float per_second = rate_psi * 0.1f;
            text += FormatText("Rate %.1f psi/sec, ", static_cast<double>(per_second));
        }
        const float seconds = static_cast<float>(r.duration) / 100.0f;
        text += FormatText("Dur. %.2f sec, ", static_cast<double>(seconds));
        text += FormatText("Dolly %.0f mm.", static_cast<double>(static_cast<float>(r.dolly_or_limit)));
    }
    text += "</attr></location>";
    return text;
}

bool WriteAdhesionRecords(std::span<const uint8_t> bytes, std::string_view probe_type,
                          std::string_view units_word, std::string_view folder) {
    OutputTextFile readings(FileInFolder(folder, "readings.txt"), OutputTextFile::Opening::Create);
    if (!readings.is_open()) return false;
    readings.Write(kReadingsHeader);
    bool all_written = true;
    if (const AdhesionModel* model = ombrix::FindAdhesionModel(probe_type)) {
        const size_t size = static_cast<size_t>(model->record_size);
        const size_t header = static_cast<size_t>(kAdhesionHeaderBytes);
        const size_t records = bytes.size() > header ? (bytes.size() - header) / size : 0;
        for (size_t k = 1; k <= records; ++k) {
            const std::span<const uint8_t> record = bytes.subspan(header + (k - 1) * size, size);
            const std::string number = std::to_string(k);
            readings.Write("1," + number + ",," + AdhesionPressureText(*model, record, units_word) +
                           "\n");
            OutputTextFile annotation(FileInFolder(folder, "annotation." + number + ".xml"),
                                      OutputTextFile::Opening::Create);
            // An annotation that cannot be made is skipped; the lost file still fails the run.
            if (!annotation.is_open()) {
                all_written = false;
                continue;
            }
            annotation.Write(AdhesionAnnotation(*model, record, units_word));
            all_written = annotation.Close() && all_written;
        }
    }
    return readings.Close() && all_written;
}

}  // namespace folderize
