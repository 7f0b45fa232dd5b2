/*
 * Turns the texts of readings and tests into doubles and derives the report's figures from them.
 * In the per-reading and per-test vectors a value that is missing, no number or too large becomes
 * NaN instead of being dropped, so entry i still belongs to reading or test i. The counts,
 * statistics and bins then step over NaN. The functions share no state and can be called in any
 * order.
 */
#include "inspection/report/batch_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/number_text.h"
#include "inspection/report/chart_axes.h"

namespace ombrix::inspection::report {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Quantity positions of a climate batch, in the converter's column order.
constexpr size_t kSurface = 1;
constexpr size_t kDewPoint = 3;
constexpr size_t kMargin = 4;

// Histograms have about log2(n) + 1 bins (Sturges), within these bounds.
constexpr size_t kMinBins = 4;
constexpr size_t kMaxBins = 40;

// Larger magnitudes are left out of charts: their differences overflow, and no gauge measures
// anything near them.
constexpr double kLargestDrawn = 1e15;

bool Drawable(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestDrawn; }

// The number in a value text when a chart can draw it; NaN otherwise.
double DrawnNumberOf(const ValueText& text) {
    const double v = NumberOf(text);
    return Drawable(v) ? v : kNaN;
}

// Separates a number that is too large from no number at all: a value of 1e16 or infinity gives
// true, while "n/a" gives false because it arrives as NaN.
bool Undrawable(const ValueText& text) {
    const double v = NumberOf(text);
    return !std::isnan(v) && !Drawable(v);
}

}  // namespace

double NumberOf(const ValueText& text) {
    if (!text) return kNaN;
    const NumberText n = ReadNumberText(*text);
    return n.kind == NumberText::Kind::NotANumber ? kNaN : n.decimal;
}

std::vector<double> QuantityValues(const Batch& batch, size_t quantity) {
    std::vector<double> values;
    values.reserve(batch.readings.size());
    for (const Reading& r : batch.readings) {
        // A reading may hold fewer values than the batch has quantities; NaN fills the gap so that
        // the result stays as long as the readings.
        values.push_back(quantity < r.values.size() ? DrawnNumberOf(r.values[quantity]) : kNaN);
    }
    return values;
}

std::optional<std::vector<double>> ReadingTimes(const Batch& batch) {
    std::vector<double> times;
    times.reserve(batch.readings.size());
    for (const Reading& r : batch.readings) {
        const std::optional<int64_t> seconds =
            r.timestamp ? SecondsOfTimestamp(*r.timestamp) : std::nullopt;
        // One reading without a usable time discards them all, since a shorter list would no
        // longer line up with the values.
        if (!seconds) return std::nullopt;
        times.push_back(static_cast<double>(*seconds));
    }
    return times;
}

int ValueDecimals(const Batch& batch, size_t quantity) {
    int decimals = 0;
    for (const Reading& r : batch.readings) {
        if (quantity < r.values.size() && r.values[quantity]) {
            // The text is measured, not the number: "2.50" has two decimals, which the double 2.5
            // no longer shows.
            decimals = std::max(decimals, DecimalsOfText(*r.values[quantity]));
        }
    }
    return decimals;
}

OutsideCount CountOutside(std::span<const double> values, std::optional<double> lower,
                          std::optional<double> upper) {
    OutsideCount count;
    for (const double v : values) {
        if (std::isnan(v)) continue;
        // Both comparisons are strict, so a value equal to a limit is inside: with limits 2 and 5,
        // 2 and 5 are not counted and 1.9 is below.
        if (lower && v < *lower) ++count.below;
        if (upper && v > *upper) ++count.above;
    }
    return count;
}

std::vector<double> OutsideValues(std::span<const double> values, std::optional<double> lower,
                                  std::optional<double> upper) {
    std::vector<double> outside(values.size(), kNaN);
    for (size_t i = 0; i < values.size(); ++i) {
        // NaN needs no check of its own, because its comparisons are false and the entry then
        // keeps its initial NaN.
        if ((lower && values[i] < *lower) || (upper && values[i] > *upper)) outside[i] = values[i];
    }
    return outside;
}

MarginCheck CheckDewPointMargin(const Batch& batch) {
    MarginCheck check;
    // The size is tested before the unit is read. A batch without a margin column, or with any
    // unit text other than "F", gets the Celsius rule.
    const bool fahrenheit = batch.quantities.size() > kMargin && batch.quantities[kMargin].unit == "F";
    check.rule = fahrenheit ? kMarginRuleFahrenheit : kMarginRuleCelsius;
    // At least one decimal is kept even when the batch has no margin texts. With none, a computed
    // margin of 2.6 would round to 3 and meet the rule it breaks.
    check.decimals = std::max(1, ValueDecimals(batch, kMargin));
    const double scale = std::pow(10.0, check.decimals);
    check.margins.reserve(batch.readings.size());
    check.breaking.reserve(batch.readings.size());
    for (const Reading& r : batch.readings) {
        const auto value = [&](size_t q) { return q < r.values.size() ? NumberOf(r.values[q]) : kNaN; };
        double margin = value(kMargin);
        // If either temperature is missing too, NaN passes through the subtraction and the
        // rounding, and the margin stays unknown.
        if (std::isnan(margin)) {
            // Rounded as the gauge rounds its own margin, so that 10.4 - 7.4 is 3.0 and not 2.99...
            margin = std::round((value(kSurface) - value(kDewPoint)) * scale) / scale;
        }
        check.margins.push_back(margin);
        // A margin equal to the rule meets it, so 3.0 does not break a rule of 3.0.
        const bool breaks = !std::isnan(margin) && margin < check.rule;
        check.breaking.push_back(breaks ? margin : kNaN);
        if (std::isnan(margin)) continue;
        ++check.known;
        if (breaks) ++check.broken;
        check.lowest = check.lowest ? std::min(*check.lowest, margin) : margin;
    }
    return check;
}

Histogram MakeHistogram(std::span<const double> values, int value_decimals) {
    Histogram h;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    size_t n = 0;
    for (const double v : values) {
        if (!Drawable(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
        ++n;
    }
    if (n == 0) return h;
    const double resolution = std::pow(10.0, -value_decimals);
    // For 100 values from 2.0 to 5.9 with one decimal, log2 is 6.64, which gives 7 + 1 = 8 bins.
    // The rough width 3.9 / 8 = 0.4875 becomes 0.5, the start is 2.0 - 0.05 = 1.95, and floor(3.95
    // / 0.5) + 1 gives 8 bins again.
    const size_t bins =
        std::clamp<size_t>(static_cast<size_t>(std::ceil(std::log2(static_cast<double>(n)))) + 1,
                           kMinBins, kMaxBins);
    h.width = std::max(NiceStep((high - low) / static_cast<double>(bins)), resolution);
    // Edges half a resolution below the multiples of the width: a reading shown as 2.5 belongs
    // to the bin from 2.45 on, whatever its binary representation.
    const double shift = resolution / 2;
    h.start = std::floor((low + shift) / h.width) * h.width - shift;
    // Bin numbers are bounded before they become integers: a cast of a double beyond size_t is
    // undefined.
    const double most = static_cast<double>(kMaxBins * 4);
    // The clamp to most - 1 before adding 1 limits the histogram to 160 bins. The number may
    // differ from the bins asked for above, as the width was rounded.
    const auto count =
        static_cast<size_t>(std::clamp(std::floor((high - h.start) / h.width), 0.0, most - 1)) + 1;
    h.counts.assign(count, 0);
    for (const double v : values) {
        if (!Drawable(v)) continue;
        const auto bin =
            static_cast<size_t>(std::clamp(std::floor((v - h.start) / h.width), 0.0, most));
        // The last bin also takes a value whose computed number falls past the end, so the index
        // stays within counts.
        ++h.counts[std::min(bin, h.counts.size() - 1)];
    }
    return h;
}

Summary Summarise(std::span<const double> values) {
    Summary s;
    double sum = 0;
    for (const double v : values) {
        if (std::isnan(v)) continue;
        // The first number replaces the initial 0, which would otherwise remain the minimum of
        // positive values.
        s.minimum = s.count == 0 ? v : std::min(s.minimum, v);
        s.maximum = s.count == 0 ? v : std::max(s.maximum, v);
        sum += v;
        ++s.count;
    }
    if (s.count == 0) return s;
    s.mean = sum / static_cast<double>(s.count);
    if (s.count > 1) {
        // A second pass is needed because the mean must be known first. For 2, 4, 6 the mean is 4,
        // the squares add up to 8, and the deviation is sqrt(8 / 2) = 2.
        double squares = 0;
        for (const double v : values) {
            if (!std::isnan(v)) squares += (v - s.mean) * (v - s.mean);
        }
        s.deviation = std::sqrt(squares / static_cast<double>(s.count - 1));
    }
    return s;
}

std::vector<double> PressureValues(const Download& download) {
    std::vector<double> values;
    values.reserve(download.tests.size());
    for (const AdhesionTest& t : download.tests) values.push_back(DrawnNumberOf(t.pressure));
    return values;
}

size_t CountUndrawable(const Batch& batch, size_t quantity) {
    size_t count = 0;
    for (const Reading& r : batch.readings) {
        if (quantity < r.values.size() && Undrawable(r.values[quantity])) ++count;
    }
    return count;
}

size_t CountUndrawable(const Download& download) {
    size_t count = 0;
    // Tests with a missing or non-numeric pressure are not counted, so this can be less than the
    // number of NaN entries in PressureValues.
    for (const AdhesionTest& t : download.tests) count += Undrawable(t.pressure) ? 1 : 0;
    return count;
}

}  // namespace ombrix::inspection::report
