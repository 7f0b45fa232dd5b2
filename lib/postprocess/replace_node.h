// Rewriting the text of one element of a download document.
#pragma once

#include <cstdint>
#include <string_view>

#include "xmldoc/xmldoc.h"

namespace ombrix {

// Replaces the element that `section` (a child path) selects under `node` by a copy with the same
// name and attributes whose only content is `text`. 0 when done and also when nothing is selected
// (a missing element is no error); kResultPostProcessingFailed when the element cannot be read or
// replaced.
int32_t replaceNode(const xmldoc::Node& node, const char* section, std::string_view text);

}  // namespace ombrix
