// What the report shows beyond the converter's own values: the numbers of a batch's readings for
// its charts, readings outside PA2 limits, the dew-point margin against the painting rule, the
// bins of a histogram, and the statistics of a tester's pull-off values (the converter gives none
// for testers). Every number starts from the converter's text of it, as the export model holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inspection/export/export_model.h"

namespace ombrix::inspection::report {

// The number in a value text; NaN when there is no value or it is no number ("n/a", "over range").
double NumberOf(const ValueText& text);

// The numbers of one quantity of a batch, one per reading in order, as charts draw them: NaN also
// where a number is too large to draw (beyond 1e15 in magnitude).
std::vector<double> QuantityValues(const Batch& batch, size_t quantity);

// How many readings of a quantity (or a tester's pull-off values) are numbers too large to draw,
// left out of the charts.
size_t CountUndrawable(const Batch& batch, size_t quantity);
size_t CountUndrawable(const Download& download);

// Where each reading of a climate batch stands on a time axis: seconds of the gauge's clock, when
// every reading has a timestamp; nothing otherwise (the charts then count readings instead).
std::optional<std::vector<double>> ReadingTimes(const Batch& batch);

// The most decimals among a batch's value texts of one quantity (the resolution they are shown at).
int ValueDecimals(const Batch& batch, size_t quantity);

// Readings below the lower and above the upper limit (an absent limit counts nothing).
struct OutsideCount {
    size_t below = 0;
    size_t above = 0;
    size_t total() const { return below + above; }
};
OutsideCount CountOutside(std::span<const double> values, std::optional<double> lower,
                          std::optional<double> upper);
// The values outside the limits; NaN for the others.
std::vector<double> OutsideValues(std::span<const double> values, std::optional<double> lower,
                                  std::optional<double> upper);

// The common painting rule: the surface at least 3 degrees Celsius (5.4 Fahrenheit degrees) above
// the dew point.
inline constexpr double kMarginRuleCelsius = 3.0;
inline constexpr double kMarginRuleFahrenheit = 5.4;

struct MarginCheck {
    double rule = kMarginRuleCelsius;  // in the batch's temperature unit
    std::vector<double> margins;       // per reading; NaN where it cannot be known
    std::vector<double> breaking;      // the margins below the rule; NaN for the others
    size_t known = 0;                  // readings with a margin
    size_t broken = 0;                 // readings whose margin is below the rule
    std::optional<double> lowest;
    int decimals = 1;
};

// The margin of each reading of a climate batch: the gauge's surface-minus-dew-point value, or
// where a reading lacks it, its surface temperature minus its dew point.
MarginCheck CheckDewPointMargin(const Batch& batch);

// Equal bins of a "nice" width over the values, their edges whole multiples of the width; at
// least the resolution of the values wide, so that no bin falls between two possible readings.
struct Histogram {
    double start = 0;
    double width = 1;
    std::vector<size_t> counts;
    double end() const { return start + width * static_cast<double>(counts.size()); }
};
Histogram MakeHistogram(std::span<const double> values, int value_decimals);

// Count, mean, smallest, largest and sample standard deviation of the values that are numbers.
struct Summary {
    size_t count = 0;
    double mean = 0;
    double minimum = 0;
    double maximum = 0;
    double deviation = 0;
};
Summary Summarise(std::span<const double> values);

// The pull-off values of a tester's tests, in order; NaN where QuantityValues would give it.
std::vector<double> PressureValues(const Download& download);

}  // namespace ombrix::inspection::report
