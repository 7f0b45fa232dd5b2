// Fuzz target: PostProcessDownload on arbitrary download texts, for both processing families,
// saving into a private temporary folder.
//
// Input: one set-up byte, then the document text as the gauge would have sent it:
//   bit 0      the family: clear for thickness gauges (17), set for climate gauges (21)
//   bit 1      the units choice: set for 1 (microns, degrees Fahrenheit), clear for 0
//   bits 2-3   both set: a product ID that is not post-processed (nothing may happen)
//
// Checked: the result is one the function documents; a text that is not well-formed gives -100, a
// document without a "download" root element -103, and neither writes a file; a processed document
// is saved, and the saved file is a well-formed "download" document with the same batches and the
// same number of readings in each.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "lib/session/post_processing.h"
#include "lib/session/result_codes.h"
#include "xmldoc/xmldoc.h"

namespace {

namespace fs = std::filesystem;

// Readings per batch: what post-processing must leave in place.
std::vector<size_t> Shape(const xmldoc::Node& download) {
    std::vector<size_t> shape;
    for (const xmldoc::Node& batch : download.select_nodes("./batch")) {
        shape.push_back(batch.select_nodes("./readings/reading").size());
    }
    return shape;
}

const ombrix_fuzz::PrivateFolder& Folder() {
    static const ombrix_fuzz::PrivateFolder folder("ombrix-fuzz-post-processing");
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ombrix_fuzz::InputReader input(data, size);
    const uint8_t setup = input.byte();
    const int32_t product = (setup & 0x0C) == 0x0C ? 5
                            : (setup & 1) != 0     ? ombrix::kProductIdClimate
                                                   : ombrix::kProductIdThickness;
    const int32_t units = (setup & 2) != 0 ? 1 : 0;
    const std::string_view text = input.text();

    const fs::path saved = Folder().path() / "download.xml";
    Folder().Empty();
    const std::string saved_text = saved.string();
    const int32_t result = ombrix::PostProcessDownload(text, saved_text.c_str(), units, product);
    const bool written = fs::exists(saved);
    const std::string what = "product " + std::to_string(product) + ", result " + std::to_string(result);

    if (product != ombrix::kProductIdThickness && product != ombrix::kProductIdClimate) {
        FUZZ_CHECK(result == 0 && !written, what + ": a product that is not post-processed");
        return 0;
    }
    FUZZ_CHECK(result == 0 || result == ombrix::kResultDocumentFailed ||
                   result == ombrix::kResultPostProcessingFailed,
               what);
    FUZZ_CHECK(written == (result == 0), what + (written ? ": file written" : ": no file"));

    xmldoc::Document original;
    if (!original.load_narrow_text(text)) {
        FUZZ_CHECK(result == ombrix::kResultDocumentFailed, what + ": text that is not well-formed");
        return 0;
    }
    const xmldoc::Node download = original.root().select_single("download");
    if (!download) {
        FUZZ_CHECK(result == ombrix::kResultPostProcessingFailed, what + ": no download root element");
        return 0;
    }
    FUZZ_CHECK(result != ombrix::kResultDocumentFailed, what + ": a well-formed document refused");
    if (result != 0) return 0;

    xmldoc::Document processed;
    const xmldoc::LoadResult loaded = processed.load_file(saved);
    FUZZ_CHECK(loaded.ok, what + ": the saved file does not load: " + loaded.error);
    const xmldoc::Node saved_download = processed.root().select_single("download");
    FUZZ_CHECK(static_cast<bool>(saved_download), what + ": the saved file lost its download element");
    FUZZ_CHECK(Shape(saved_download) == Shape(download), what + ": batches or readings changed");
    return 0;
}
