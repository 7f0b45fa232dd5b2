#include "lib/postprocess/post_processing.h"

#include <optional>
#include <string>
#include <vector>

#include "lib/common/result_codes.h"
#include "lib/common/trace.h"
#include "lib/postprocess/batch_steps.h"
#include "xmldoc/xmldoc.h"
#include "xmldoc/download_names.h"

namespace ombrix {

namespace {

// Every batch of the document under `root` rewritten in the context's units, each from the unit
// it declares; false when a batch cannot be processed. `undeclared_alternative`: the units of a
// document in which no batch declares its own.
bool ProcessBatches(const xmldoc::Node& root, bool thickness, bool undeclared_alternative,
                    PostProcessContext& context) {
    const std::vector<xmldoc::Node> batches = root.select_nodes(xmldoc::names::kBatch);
    std::optional<bool> document_units;
    for (const xmldoc::Node& batch : batches) {
        document_units = DeclaredAlternative(batch, thickness);
        if (document_units) break;
    }
    context.undeclared_alternative = document_units.value_or(undeclared_alternative);
    for (const xmldoc::Node& batch : batches) {
        context.source_alternative =
            DeclaredAlternative(batch, thickness).value_or(context.undeclared_alternative);
        const bool processed = thickness ? ProcessThicknessBatch(batch, context)
                                         : ProcessClimateBatch(batch, context);
        if (!processed) return false;
    }
    context.source_alternative = context.undeclared_alternative;
    if (thickness) RewritePA2Limits(root, context);
    return true;
}

}  // namespace

int32_t PostProcessDownload(std::string_view text, const std::filesystem::path& xml_file,
                            int32_t nUnits, int32_t nProductId, LogSink& log, bool* ends_session) {
    bool unused = false;
    bool& fatal = ends_session ? *ends_session : unused;
    fatal = false;
    const bool thickness = nProductId == kProductIdThickness;
    if (!thickness && nProductId != kProductIdClimate) return kResultOk;

    xmldoc::Document document;
    if (!document.load_narrow_text(text)) {
        trace("%s: line %d: loadXML vBool == VARIANT_FALSE\n", kPostProcessLabel, __LINE__);
        fatal = true;
        return kResultDocumentFailed;
    }
    const xmldoc::Node root = document.root().select_single(xmldoc::names::kDownload);
    if (!root) {
        trace("%s: line %d: spXMLNode.p == NULL\n", kPostProcessLabel, __LINE__);
        fatal = true;
        return kResultPostProcessingFailed;
    }

    Rounding rounding(log);
    PostProcessContext context;
    context.rounding = &rounding;
    context.alternative_units = nUnits == 1;
    // The gauge sends mils and degrees Celsius; a document that declares other units (a saved
    // document served again) is converted from those.
    if (!ProcessBatches(root, thickness, false, context)) {
        fatal = true;
        return kResultPostProcessingFailed;
    }

    // The save replaces the caller's file as a whole or leaves it as it was.
    if (xml_file.empty() || !document.save_file(xml_file)) {
        trace("%s: line %d: XMLDOMDocument save error (fatal)\n", kPostProcessLabel, __LINE__);
        return kResultDocumentFailed;
    }
    return kResultOk;
}

int32_t ConvertSavedDocument(const std::filesystem::path& input, int32_t nFromUnits,
                             int32_t nUnits, int32_t nProductId, LogSink& log,
                             std::string& converted) {
    const bool thickness = nProductId == kProductIdThickness;
    if (!thickness && nProductId != kProductIdClimate) return kResultPostProcessingFailed;
    xmldoc::Document document;
    if (!document.load_file(input)) return kResultDocumentFailed;
    const xmldoc::Node root = document.root().select_single(xmldoc::names::kDownload);
    if (!root) return kResultPostProcessingFailed;
    Rounding rounding(log);
    PostProcessContext context;
    context.rounding = &rounding;
    context.alternative_units = nUnits == 1;
    if (!ProcessBatches(root, thickness, nFromUnits == 1, context)) {
        return kResultPostProcessingFailed;
    }
    converted = document.save_to_string();
    return kResultOk;
}

}  // namespace ombrix
