// Fuzz target: the export model of a download document (ModelFromDocument) and every writer of it:
// the CSV files, the JSON document, the HTML report.
//
// Input: one set-up byte (bit 0: the model without readings, as for folders and the document
// alone), then the bytes of the document file.
//
// Checked: a file that loads as a "download" document gives a model, any other fails with a
// reason; the model's batches are the document's, in order; the exports of a full model keep what
// export_fuzz_support.h lists.
#include <cstdint>
#include <string>

#include "inspection/export/export_model.h"
#include "export_fuzz_support.h"
#include "fuzz_support.h"
#include "xmldoc/xmldoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ombrix_fuzz::PrivateFolder folder("ombrix-fuzz-export-document");
    ombrix_fuzz::InputReader input(data, size);
    const bool without_readings = (input.byte() & 1) != 0;
    const std::filesystem::path path = folder.path() / "download.xml";
    ombrix_fuzz::WriteFileBytes(path, input.text());

    const auto depth = without_readings ? ombrix::inspection::ModelDepth::WithoutReadings
                                        : ombrix::inspection::ModelDepth::Full;
    std::string reason;
    const std::optional<ombrix::inspection::Download> model =
        ombrix::inspection::ModelFromDocument(path, reason, depth);

    ombrix::xmldoc::Document expected;
    const bool loads = static_cast<bool>(expected.load_file(path));
    const ombrix::xmldoc::Node download = loads ? expected.root().select_single("download") : ombrix::xmldoc::Node();
    const std::string what = without_readings ? "without readings" : "full";
    if (!download) {
        FUZZ_CHECK(!model && !reason.empty(), what + ": a file that is no download document");
        return 0;
    }
    FUZZ_CHECK(model.has_value(), what + ": a download document gave no model: " + reason);
    const std::vector<ombrix::xmldoc::Node> batches = download.select_nodes("./batch");
    FUZZ_CHECK(model->batches.size() == batches.size(), what + ": not one batch per batch element");
    for (size_t i = 0; i < batches.size(); ++i) {
        FUZZ_CHECK(model->batches[i].name == batches[i].select_single("./batch_name").text(),
                   what + ": batch " + std::to_string(i) + " out of order");
        if (without_readings) {
            FUZZ_CHECK(model->batches[i].readings.empty(), what + ": readings read");
        }
    }
    ombrix_fuzz::CheckExports(*model, what);
    return 0;
}
