// The model of an adhesion data file, its tests read by folderize's own record code.
#include <span>

#include "cli/export/export_model.h"
#include "folderize/adhesion_file.h"
#include "folderize/adhesion_records.h"
#include "folderize/header_file.h"
#include "platform/text.h"

namespace ombrix::cli {

// Builds the download model from the raw records in the file at `path`: the probe type picks the
// tester model, and that model decides how the bytes split into records and how each one reads. On
// failure it returns nothing and `reason` holds the text to show. Batches stay empty, since an
// adhesion download has tests instead.
std::optional<Download> ModelFromAdhesionFile(const std::filesystem::path& path, UnitSystem units,
                                              std::string& reason) {
    const std::optional<folderize::AdhesionDataFile> data =
        folderize::ReadAdhesionDataFile(path, reason);
    if (!data) return std::nullopt;
    const folderize::AdhesionModel* model = FindAdhesionModel(data->probe_type);
    if (!model) {
        reason =
            "its second line names no tester model (PX-M, PX-A or VX): not an adhesion data file";
        return std::nullopt;
    }
    // Counted before a single record is described, so a file with too many tests is refused whole,
    // not cut short.
    if (const std::optional<std::string> excess = folderize::TooManyAdhesionTests(
            folderize::AdhesionTestCount(data->bytes, *model), *model)) {
        reason = *excess + ": not a tester's download";
        return std::nullopt;
    }
    // The word must match the labels set below: DescribeAdhesionRecord gets it to write the
    // values, while `pressure_unit` and `rate_unit` say what those values are in.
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
    // Tests are numbered by their place in the file, from 1, because `number` is raised before it
    // is stored. The records are spans that own no bytes, so `data` has to live until the loop
    // ends.
    for (const std::span<const uint8_t> record :
         folderize::SplitAdhesionRecords(data->bytes, *model)) {
        const folderize::AdhesionTestTexts texts =
            folderize::DescribeAdhesionRecord(*model, record, units_word);
        out.tests.push_back(AdhesionTest{++number, texts.pressure, texts.rate, texts.duration,
                                         texts.dolly_mm, texts.limit_pa, texts.passed});
    }
    return out;
}

}  // namespace ombrix::cli
