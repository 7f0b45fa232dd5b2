// Post-processing of a downloaded batch document: every value rewritten in the caller's units at
// the resolution of its probe, thickness statistics recomputed, the document saved.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/gauge_catalogue.h"
#include "lib/common/log_sink.h"

namespace ombrix {

// `text` is the download document as the gauge sent it (narrow text), `lpszXmlFile` the narrow
// path it is saved to, `nUnits` 1 for microns and degrees Fahrenheit, anything else for mils and
// degrees Celsius. Returns 0 at once, writing nothing, for a product ID other than those of
// thickness gauges (kProductIdThickness, 17) and climate gauges (kProductIdClimate, 21).
// Otherwise kResultDocumentFailed when the text is not well-formed XML and
// kResultPostProcessingFailed when the document cannot be processed, both without writing
// anything; or, once processed, 0 when saved and kResultDocumentFailed when the save failed
// (the file then holds what it held before). `ends_session`, when given, tells the two -100s apart:
// true when the download must end at once (nothing processed), false once the document was
// processed and only its save may have failed. Messages for the host's developer go to `log`.
int32_t PostProcessDownload(std::string_view text, const char* lpszXmlFile, int32_t nUnits,
                            int32_t nProductId, LogSink& log, bool* ends_session = nullptr);
// The same with the messages on standard output, as the exported download shows them.
inline int32_t PostProcessDownload(std::string_view text, const char* lpszXmlFile, int32_t nUnits,
                                   int32_t nProductId) {
    return PostProcessDownload(text, lpszXmlFile, nUnits, nProductId, StandardOutputLog());
}

}  // namespace ombrix
