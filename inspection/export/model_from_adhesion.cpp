// The model of an adhesion data file, its tests read by folderize's own record code.
#include <cctype>
#include <cstdio>
#include <span>
#include <string_view>

#include "inspection/export/exact_number.h"
#include "inspection/export/export_model.h"
#include "folderize/adhesion_file.h"
#include "folderize/adhesion_records.h"
#include "folderize/header_file.h"
#include "platform/text.h"

namespace ombrix::inspection {

namespace {

// Why a model line names no tester. folderize makes a batch folder for any such file but decodes
// no record of it, so a model line that differs from one only in case is named as such.
std::string UnknownModelReason(std::string_view label) {
    std::string upper(label);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (const folderize::AdhesionModel* model = FindAdhesionModel(upper)) {
        return "its second line \"" + std::string(label) + "\" is not a tester model: model " +
               "names are written in capitals (" + std::string(model->label) +
               "), and the records of any other model line cannot be read";
    }
    return "its second line names no tester model (PX-M, PX-A or VX): not an adhesion data file";
}

// A PX tester's rate in MPa/s at its resolution. The annotation's one decimal (the converter's
// format) shows a tenth of a psi per second, 0.0007 MPa/s, as 0.0, 0.1 or 1.0; three decimals
// show it as the pressure's two decimals show a psi (each step a little coarser than the
// tester's).
constexpr const char* kMetricRateFormat = "%.3f";

std::string RateText(const folderize::AdhesionModel& model,
                     const folderize::AdhesionTestTexts& texts, UnitSystem units) {
    if (model.reads_raw_values || units != UnitSystem::Metric) return texts.rate;
    char text[64];
    std::snprintf(text, sizeof text, kMetricRateFormat, texts.rate_value);
    return text;
}

}  // namespace

std::optional<Download> ModelFromAdhesionFile(const std::filesystem::path& path, UnitSystem units,
                                              std::string& reason) {
    const std::optional<folderize::AdhesionDataFile> data =
        folderize::ReadAdhesionDataFile(path, reason);
    if (!data) return std::nullopt;
    const folderize::AdhesionModel* model = FindAdhesionModel(data->probe_type);
    if (!model) {
        reason = UnknownModelReason(data->probe_type);
        return std::nullopt;
    }
    if (const std::optional<std::string> excess = folderize::TooManyAdhesionTests(
            folderize::AdhesionTestCount(data->bytes, *model), *model)) {
        reason = *excess + ": not a tester's download";
        return std::nullopt;
    }
    const std::string_view units_word =
        units == UnitSystem::Metric ? folderize::kMetric : folderize::kImperial;

    Download out;
    out.family = GaugeFamily::Adhesion;
    out.kind = std::string(model->label);
    out.serial = data->serial_text;
    out.source = platform::utf8_from_path(path.filename());
    out.units = units;
    // A VX tester's values are pascal as it sends them, whatever the units word.
    if (model->reads_raw_values) {
        out.pressure_unit = "Pa";
        out.rate_unit = "Pa/s";
    } else {
        out.pressure_unit = units == UnitSystem::Metric ? "MPa" : "psi";
        out.rate_unit = units == UnitSystem::Metric ? "MPa/s" : "psi/s";
    }

    int number = 0;
    for (const std::span<const uint8_t> record :
         folderize::SplitAdhesionRecords(data->bytes, *model)) {
        const folderize::AdhesionTestTexts texts =
            folderize::DescribeAdhesionRecord(*model, record, units_word);
        AdhesionTest test{++number, texts.pressure, RateText(*model, texts, units), texts.duration,
                          texts.dolly_mm, texts.limit_pa, texts.passed};
        // The tester's limit is in the pascal of its pressure: a test reaches it at or above it.
        if (const std::optional<ExactNumber> pressure = ExactNumber::FromText(texts.pressure);
            pressure && texts.limit_pa) {
            test.limit_met = *pressure >= ExactNumber(*texts.limit_pa);
        }
        out.tests.push_back(std::move(test));
    }
    return out;
}

}  // namespace ombrix::inspection
