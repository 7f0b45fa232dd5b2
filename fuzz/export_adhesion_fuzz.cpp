// Fuzz target: the export model of an adhesion data file (ModelFromAdhesionFile) and every writer
// of it: the CSV files, the JSON document, the HTML report.
//
// Input: one set-up byte (bit 0: imperial units, else metric), then the bytes of the data file.
//
// Checked: a file whose second line names a tester model gives a model with one test per whole
// record, or (more tests than a tester can send) a reason; any other file fails with a reason;
// the exports keep what export_fuzz_support.h lists.
#include <cstdint>
#include <string>

#include "inspection/export/export_model.h"
#include "export_fuzz_support.h"
#include "folderize/adhesion_file.h"
#include "folderize/adhesion_records.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ombrix_fuzz::PrivateFolder folder("ombrix-fuzz-export-adhesion");
    ombrix_fuzz::InputReader input(data, size);
    const bool imperial = (input.byte() & 1) != 0;
    const std::filesystem::path path = folder.path() / "download.px.dat";
    ombrix_fuzz::WriteFileBytes(path, input.text());

    const auto units = imperial ? ombrix::inspection::UnitSystem::Imperial : ombrix::inspection::UnitSystem::Metric;
    std::string reason;
    const std::optional<ombrix::inspection::Download> model =
        ombrix::inspection::ModelFromAdhesionFile(path, units, reason);
    const std::string what = imperial ? "imperial" : "metric";

    std::string read_reason;
    const auto file = ombrix::folderize::ReadAdhesionDataFile(path, read_reason);
    FUZZ_CHECK(file.has_value(), what + ": the data file was not read: " + read_reason);
    const ombrix::folderize::AdhesionModel* tester = ombrix::FindAdhesionModel(file->probe_type);
    if (!tester) {
        FUZZ_CHECK(!model && !reason.empty(), what + ": a file naming no tester model");
        return 0;
    }
    const size_t tests = ombrix::folderize::AdhesionTestCount(file->bytes, *tester);
    if (tests > ombrix::MaxAdhesionTests(*tester)) {
        FUZZ_CHECK(!model && !reason.empty(), what + ": more tests than a tester sends, converted");
        return 0;
    }
    FUZZ_CHECK(model.has_value(), what + ": a tester's data file gave no model: " + reason);
    FUZZ_CHECK(model->tests.size() == tests, what + ": not one test per whole record");
    ombrix_fuzz::CheckExports(*model, what);
    return 0;
}
