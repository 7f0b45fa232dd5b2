// The probe type, batch name and declared unit every batch starts with.
#include "base/white_space.h"
#include "lib/common/trace.h"
#include "lib/postprocess/batch_steps.h"
#include "lib/postprocess/reading_rounding.h"
#include "xmldoc/download_names.h"

namespace ombrix {

bool ReadProbeType(const xmldoc::Node& batch, PostProcessContext& context) {
    const xmldoc::Node probe_type = batch.select_single(xmldoc::names::kProbeType);
    if (!probe_type) return true;
    const auto name = probe_type.typed_value();
    if (!name) {
        trace("%s: line %d: get_nodeTypedValue FAILED(hr)\n", kPostProcessLabel, __LINE__);
        return false;
    }
    // ProcessClimateBatch gets here before it looks for a name, so even a batch it then skips sets
    // the probe for later ones.
    context.probe_code = LookupProbeCode(name->c_str());
    return true;
}

// Must run before the batch is processed: ProcessClimateBatch overwrites "t_unit" with the
// caller's unit, which would then pass for the source unit.
std::optional<bool> DeclaredAlternative(const xmldoc::Node& batch, bool thickness) {
    const xmldoc::Node unit =
        batch.select_single(thickness ? xmldoc::names::kUnit : xmldoc::names::kTUnit);
    if (!unit) return std::nullopt;
    // Kept in a local because the trimmed view may point into its characters.
    const std::string text = unit.text();
    const std::string_view name = TrimClassicSpace(text);
    if (name == (thickness ? xmldoc::names::kMicrons : xmldoc::names::kDegF)) return true;
    // False is an answer too: "mils" ends the search in ProcessBatches just as "microns" does.
    if (name == (thickness ? xmldoc::names::kMils : xmldoc::names::kDegC)) return false;
    // An unrecognised unit counts as undeclared, so ProcessBatches falls back to the document's
    // units.
    return std::nullopt;
}

bool ReadBatchName(const xmldoc::Node& batch, bool& has_name) {
    has_name = false;
    const xmldoc::Node batch_name = batch.select_single(xmldoc::names::kBatchName);
    // A missing name is no failure, but ProcessClimateBatch then leaves the batch's readings and
    // unit unchanged.
    if (!batch_name) return true;
    // An element's typed value is always its text here: no data types are ever declared.
    const auto name = batch_name.typed_value();
    if (!name) {
        trace("%s: line %d: get_nodeTypedValue FAILED(hr)\n", kPostProcessLabel, __LINE__);
        return false;
    }
    trace("%s: line %d: batch_name = %s\n", kPostProcessLabel, __LINE__, name->c_str());
    has_name = true;
    return true;
}

}  // namespace ombrix
