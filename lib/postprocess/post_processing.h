// Post-processing of a downloaded batch document: every value rewritten in the caller's units at
// the resolution of its probe, thickness statistics recomputed, the document saved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/gauge_catalogue.h"
#include "lib/common/log_sink.h"

namespace ombrix {

// `text` is the download document as the gauge sent it (narrow text), `xml_file` the path it is
// saved to (an empty path cannot be saved to), `nUnits` 1 for microns and degrees Fahrenheit,
// anything else for mils and degrees Celsius. The gauge's values are in mils and degrees Celsius; a
// batch that declares other units ("unit", "t_unit": a saved document served again) is converted
// from those, and a batch that declares none from the units of the document's first batch that
// does. A value text that holds no number stays as it was sent and counts in no statistic.
// Returns 0 at once, writing nothing, for a product ID other than those of
// thickness gauges (kProductIdThickness, 17) and climate gauges (kProductIdClimate, 21).
// Otherwise kResultDocumentFailed when the text is not well-formed XML and
// kResultPostProcessingFailed when the document cannot be processed, both without writing
// anything; or, once processed, 0 when saved and kResultDocumentFailed when the save failed
// (the file then holds what it held before). `ends_session`, when given, tells the two -100s apart:
// true when the download must end at once (nothing processed), false once the document was
// processed and only its save may have failed. Messages for the host's developer go to `log`.
int32_t PostProcessDownload(std::string_view text, const std::filesystem::path& xml_file,
                            int32_t nUnits, int32_t nProductId, LogSink& log,
                            bool* ends_session = nullptr);
// The same with the messages on standard output, as the exported download shows them.
inline int32_t PostProcessDownload(std::string_view text, const std::filesystem::path& xml_file,
                                   int32_t nUnits, int32_t nProductId) {
    return PostProcessDownload(text, xml_file, nUnits, nProductId, StandardOutputLog());
}

// A download document saved by a download, rewritten in the units of `nUnits` by the same steps,
// the saved values taking the gauge's place: each batch converted from the units it declares
// (those of `nFromUnits`, chosen as nUnits is, for a document in which no batch declares any) and
// rounded to the resolution of its probe, thickness statistics recomputed.
// kResultOk with the new document's bytes (as a download saves them) in `converted`;
// kResultDocumentFailed when `input` cannot be read as XML and kResultPostProcessingFailed when
// it cannot be processed (`converted` untouched). Equal choices still rewrite every value, as a
// download does, which leaves a saved document's values as they are. Messages for the host's
// developer (the probe ranges taken) go to `log`.
int32_t ConvertSavedDocument(const std::filesystem::path& input, int32_t nFromUnits,
                             int32_t nUnits, int32_t nProductId, LogSink& log,
                             std::string& converted);

}  // namespace ombrix
