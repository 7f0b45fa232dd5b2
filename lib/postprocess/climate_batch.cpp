// Post-processing of climate gauge batches: temperatures and temperature differences in the
// batch's unit (the gauge's Celsius, or the unit a saved document declares) rewritten in the
// caller's unit, relative humidity to one decimal. A value text without a number stays as sent.
#include "lib/common/result_codes.h"
#include "lib/common/trace.h"
#include "lib/postprocess/batch_steps.h"
#include "lib/postprocess/reading_rounding.h"
#include "lib/postprocess/replace_node.h"
#include "lib/postprocess/unit_conversion.h"
#include "xmldoc/download_names.h"

namespace ombrix {

namespace {

constexpr const char* kFahrenheitName = xmldoc::names::kDegF;
constexpr const char* kCelsiusName = xmldoc::names::kDegC;
constexpr int kHumidityDecimals = 1;

enum class Quantity { kTemperature, kDifference, kHumidity };

struct ClimateValue {
    const char* path;
    const char* name;  // as the trace of a failed rewrite names it
    Quantity quantity;
};

constexpr ClimateValue kClimateValues[] = {
    {xmldoc::names::kTAir, "t_air", Quantity::kTemperature},
    {xmldoc::names::kTSurface, "t_surface", Quantity::kTemperature},
    {xmldoc::names::kTDew, "t_dew", Quantity::kTemperature},
    {xmldoc::names::kDeltaT, "delta_t", Quantity::kDifference},
    {xmldoc::names::kRelativeHumidity, "relative_humidity", Quantity::kHumidity},
};

std::string FormatClimateValue(Quantity quantity, const PostProcessContext& context, float value) {
    switch (quantity) {
        case Quantity::kTemperature:
            return FormatReading(*context.rounding, context.probe_code,
                                 context.alternative_units ? kUnitFahrenheit : kUnitCelsius,
                                 context.source_alternative ? kUnitFahrenheit : kUnitCelsius,
                                 value);
        case Quantity::kDifference:
            return FormatReading(*context.rounding, context.probe_code,
                                 context.alternative_units ? kUnitFahrenheitDifference
                                                           : kUnitCelsiusDifference,
                                 context.source_alternative ? kUnitFahrenheitDifference
                                                            : kUnitCelsiusDifference,
                                 value);
        case Quantity::kHumidity:
            // A percentage has no unit to convert to and is shown as the gauge measured it.
            break;
    }
    return FormatFixed(value, kHumidityDecimals);
}

void RewriteReading(const xmldoc::Node& reading, const PostProcessContext& context) {
    for (const ClimateValue& item : kClimateValues) {
        const xmldoc::Node element = reading.select_single(item.path);
        if (!element) continue;
        const auto text = element.typed_value();
        // "---" is no temperature: it stays as sent rather than becoming 32.0 °F.
        if (!text || !IsNumberText(*text)) continue;
        const std::string shown = FormatClimateValue(item.quantity, context, ParseReading(*text));
        if (replaceNode(reading, item.path, shown) != kResultOk) {
            trace("%s: line %d: replaceNode() error %s\n", kPostProcessLabel, __LINE__, item.name);
        }
    }
}

}  // namespace

bool ProcessClimateBatch(const xmldoc::Node& batch, PostProcessContext& context) {
    bool has_name = false;
    if (!ReadProbeType(batch, context) || !ReadBatchName(batch, has_name)) return false;
    if (!has_name) return true;
    for (const xmldoc::Node& reading : batch.select_nodes(xmldoc::names::kReadingsPath)) {
        RewriteReading(reading, context);
    }
    if (replaceNode(batch, xmldoc::names::kTUnit, context.alternative_units ? kFahrenheitName : kCelsiusName) !=
        kResultOk) {
        trace("%s: line %d: replaceNode error (non fatal) units\n", kPostProcessLabel, __LINE__);
    }
    return true;
}

}  // namespace ombrix
