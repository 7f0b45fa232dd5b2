// The axes of the report's charts: linear scales from values to drawing units, "nice" tick values
// (steps of 1, 2, 2.5 or 5 times a power of ten, or whole clock units for times) and the texts of
// numbers as the charts and tables print them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::inspection::report {

// Maps [from_low, from_high] onto [to_low, to_high] (to_high may be smaller: the y axis of a
// drawing grows downwards). A domain of zero width maps everything to the middle of the range.
struct Scale {
    double from_low = 0, from_high = 1;
    double to_low = 0, to_high = 1;
    double operator()(double value) const;
};

struct Tick {
    double value;
    std::string label;
};

struct Axis {
    Scale scale;
    std::vector<Tick> ticks;
    std::string caption;  // HTML-safe text: escaped already where it holds a gauge's text
};

// An axis over values from `low` to `high` drawn from `to_low` to `to_high`: its domain widened to
// whole tick steps, with about `target_ticks` ticks (never more than 2 * target_ticks + 1), the step
// at least `min_step` (1 for counts). A single value gets a domain around it.
Axis LinearAxis(double low, double high, int target_ticks, double to_low, double to_high,
                std::string caption, double min_step = 0);

// A time axis over seconds of the gauge's clock (no time zone: the gauge's own time of day), with
// ticks at whole seconds, minutes, hours or days. Labels show the time of day ("14:07", or
// "14:07:30" when the step is below a minute), with the date ("03-05 14:07") when the span crosses
// midnight, or the date alone ("2024-03-05") when the step is a day or more. The domain is exactly
// [low, high].
Axis TimeAxis(int64_t low, int64_t high, int target_ticks, double to_low, double to_high,
              std::string caption);

// A step of 1, 2, 2.5 or 5 times a power of ten that is at least `rough` (positive).
double NiceStep(double rough);
// The number of decimals that show every multiple of `step` exactly (0 for whole steps).
int DecimalsOfStep(double step);

// `value` with `decimals` digits after the point, in the classic locale ("-0.0" is written "0.0").
std::string FixedText(double value, int decimals);

// The decimals a value text shows ("1.25" has 2, "125" and "n/a" 0).
int DecimalsOfText(std::string_view text);

// Seconds since 1970-01-01 of an ISO 8601 text "YYYY-MM-DDThh:mm:ss" read as it stands, without a
// time zone; nothing for any other text.
std::optional<int64_t> SecondsOfTimestamp(std::string_view text);
// "YYYY-MM-DD hh:mm:ss" of such seconds.
std::string TimestampOfSeconds(int64_t seconds);

}  // namespace ombrix::inspection::report
