/*
 * Converts a reading in double precision and narrows it to single precision once, at the end.
 * convertUnits settles null and equal units itself and leaves the other pairs to Convert, which
 * answers two separate questions: whether the pair is accepted, and what the new value is, if
 * there is one. Thickness units accept only each other, and another target ends in a warning;
 * temperature units accept every target, even where the value then stays as it is.
 */
#include "lib/postprocess/unit_conversion.h"

#include <cstdio>
#include <optional>

#include "base/number_text.h"

namespace ombrix {

namespace {

constexpr const char* kNullValueMessage = "convertUnits: value == NULL value";
constexpr const char* kUnsupportedMessage = "convertUnits: unsupported unit from:[%d] to:[%d]";

// The gauges' firmware and the range table were built around these factors as single-precision
// constants; widening them (25.4 becomes 25.399999618530273) keeps converted values identical to
// what the gauge itself shows.
constexpr double kMicronsPerMil = 25.4f;
constexpr double kMillimetresPerMil = 0.0254f;
constexpr double kMilsPerMillimetre = 39.37008f;
constexpr double kFahrenheitPerCelsiusDegree = 1.8f;
constexpr double kCelsiusPerFahrenheitDegree = 0.5555556f;

// Celsius to mils, for example, gives supported with an empty result: convertUnits reports
// kConverted and the value is untouched.
struct Conversion {
    bool supported;
    std::optional<double> result;  // empty: the value stays as it is
};

Conversion Convert(double v, int32_t from, int32_t to) {
    switch (from) {
        case kUnitMils:
            if (to == kUnitMicrons) return {true, v * kMicronsPerMil};
            if (to == kUnitMillimetres) return {true, v * kMillimetresPerMil};
            return {false, {}};
        case kUnitMicrons:
            if (to == kUnitMils) return {true, v / kMicronsPerMil};
            if (to == kUnitMillimetres) return {true, v / 1000.0};
            return {false, {}};
        case kUnitMillimetres:
            if (to == kUnitMils) return {true, v * kMilsPerMillimetre};
            if (to == kUnitMicrons) return {true, v * 1000.0};
            return {false, {}};
        // A temperature asked for in a unit of another quantity is passed through untouched.
        case kUnitCelsius:
            // 25 degrees Celsius: 25 * 9 / 5 + 32 = 77.
            if (to == kUnitFahrenheit) return {true, v * 9.0 / 5.0 + 32.0};
            return {true, {}};
        case kUnitFahrenheit:
            if (to == kUnitCelsius) return {true, (v - 32.0) * 5.0 / 9.0};
            return {true, {}};
        case kUnitCelsiusDifference:
            // A difference has no zero point to shift, so the 32 is left out: 10 becomes 18, not
            // 50.
            if (to == kUnitFahrenheitDifference) return {true, v * kFahrenheitPerCelsiusDegree};
            return {true, {}};
        case kUnitFahrenheitDifference:
            if (to == kUnitCelsiusDifference) return {true, v * kCelsiusPerFahrenheitDegree};
            return {true, {}};
        // kUnitPlain and unknown codes end up here.
        default:
            return {false, {}};
    }
}

}  // namespace

int32_t convertUnits(float* value, int32_t from, int32_t to, LogSink& log) {
    if (value == nullptr) {
        log.Log(LogLevel::Warning, kNullValueMessage);
        return kNotConverted;
    }
    // Equal units return before Convert is asked, so even an unknown code paired with itself logs
    // nothing.
    if (from == to) return kNotConverted;
    const Conversion c = Convert(*value, from, to);
    if (!c.supported) {
        char message[96];
        std::snprintf(message, sizeof message, kUnsupportedMessage, static_cast<int>(from),
                      static_cast<int>(to));
        log.Log(LogLevel::Warning, message);
        return kNotConverted;
    }
    if (c.result) *value = NarrowToSingle(*c.result);
    return kConverted;
}

}  // namespace ombrix
