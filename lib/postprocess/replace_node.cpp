/*
 * Swaps a selected element for a copy of it that carries new text, and gives the copy its text
 * before it enters the tree, so a failure up to then leaves the old element in place.
 */
#include "lib/postprocess/replace_node.h"

#include "lib/common/result_codes.h"
#include "lib/common/trace.h"

namespace ombrix {

namespace {

constexpr const char* kLabel = "replaceNode";

}  // namespace

int32_t replaceNode(const xmldoc::Node& node, const char* section, std::string_view text) {
    const xmldoc::Node element = node.select_single(section);
    if (!element) return kResultOk;
    // The value read serves only as a check; its content is not used.
    if (!element.typed_value()) {
        trace("%s: line %d: get_nodeTypedValue error section %s\n", kLabel, __LINE__, section);
        return kResultPostProcessingFailed;
    }
    // The copy keeps the attributes (a reading's index, a unit note) and drops the old content.
    const xmldoc::Node copy = element.clone_shallow();
    if (!copy.set_text(text)) {
        trace("%s: line %d: put_text error section %s\n", kLabel, __LINE__, section);
        return kResultPostProcessingFailed;
    }
    // The new node comes first, the one it replaces second.
    if (!node.replace_child(copy, element)) {
        trace("%s: line %d: replaceChild error section %s\n", kLabel, __LINE__, section);
        return kResultPostProcessingFailed;
    }
    return kResultOk;
}

}  // namespace ombrix
