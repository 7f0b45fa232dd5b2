// The steps of post-processing that work on one batch, shared by the driver and the two families.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/number_text.h"
#include "lib/postprocess/reading_rounding.h"
#include "xmldoc/xmldoc.h"

namespace ombrix {

// The caller sees these traces as those of the download call that post-processes.
inline constexpr const char* kPostProcessLabel = "fnTarnelM40Download";

struct PostProcessContext {
    // The probe of the batch being processed: 0 at the start, then the code of the last batch
    // that named its probe type. A batch without a probe type is taken as measured by the same
    // probe as the batch before it.
    int32_t probe_code = 0;
    // nUnits == 1: microns and degrees Fahrenheit instead of the gauge's mils and degrees Celsius.
    bool alternative_units = false;
    // The units the values of the batch being processed are in (true: microns and degrees
    // Fahrenheit): those the batch declares ("unit", "t_unit"), else `undeclared_alternative`.
    bool source_alternative = false;
    // The units of a batch that declares none, and of the PA2 limits: those of the first batch
    // that declares its unit, else the gauge's own (false) or, for a saved document converted
    // again, the units it was saved in.
    bool undeclared_alternative = false;
    // The run's range selection and log; never null while batches are processed.
    Rounding* rounding = nullptr;
};

// A value text of the document as a reading.
inline float ParseReading(std::string_view text) {
    return NarrowToSingle(ParseClassicNumber(text));
}

// Whether a value text holds a number at all. One that does not ("---", "OL", an empty text) is
// no reading of 0: it stays as the gauge sent it, is not converted and is not counted.
inline bool IsNumberText(std::string_view text) {
    return ReadNumberText(text).kind != NumberText::Kind::NotANumber;
}

// The units a batch declares: true for "microns" ("unit", thickness) or "deg f" ("t_unit",
// climate), false for "mils" or "deg c"; nothing when it declares neither.
std::optional<bool> DeclaredAlternative(const xmldoc::Node& batch, bool thickness);

// Every step below returns false when the batch cannot be processed (the step has traced why);
// post-processing then ends with kResultPostProcessingFailed and saves nothing.

// Takes the batch's "probe_type", when it has one, as the current probe code.
bool ReadProbeType(const xmldoc::Node& batch, PostProcessContext& context);

// Reads and traces the batch's "batch_name"; `has_name` tells whether there is one.
bool ReadBatchName(const xmldoc::Node& batch, bool& has_name);

// Thickness gauges (product ID 17).
bool ProcessThicknessBatch(const xmldoc::Node& batch, PostProcessContext& context);
// The "PA2_data" limits under the root, rewritten with the probe of the last batch.
void RewritePA2Limits(const xmldoc::Node& root, const PostProcessContext& context);

// Climate gauges (product ID 21).
bool ProcessClimateBatch(const xmldoc::Node& batch, PostProcessContext& context);

}  // namespace ombrix
