/*
 * Takes value texts one at a time into a count, exact sums and running extremes, without keeping
 * the readings, and works out the mean and deviation from those when asked.
 */
#include "inspection/export/reading_statistics.h"

#include <cmath>

#include "base/number_text.h"

namespace ombrix::inspection {

namespace {

constexpr int kDecimals = 2;

}  // namespace

void ReadingStatistics::Add(std::string_view value_text) {
    const std::optional<ExactNumber> value = ExactNumber::FromText(value_text);
    if (!value) return;
    ++count_;
    sum_ += *value;
    sum_of_squares_ += *value * *value;
    // The comparisons are strict, so the first of equal values keeps its text: after "1.0", a
    // "1.00" changes nothing.
    if (!minimum_ || *value < *minimum_) {
        minimum_ = *value;
        minimum_text_ = TrimmedText(value_text);
    }
    if (!maximum_ || *value > *maximum_) {
        maximum_ = *value;
        maximum_text_ = TrimmedText(value_text);
    }
}

Statistics ReadingStatistics::Result() const {
    Statistics s;
    s.computed = true;
    s.count = std::to_string(count_);
    if (count_ == 0) return s;
    const ExactNumber n(static_cast<int64_t>(count_));
    s.minimum = minimum_text_;
    s.maximum = maximum_text_;
    s.mean = (sum_ / n).Fixed(kDecimals);
    // The sample variance is exact; only its square root is not.
    const ExactNumber variance =
        count_ < 2 ? ExactNumber() : (sum_of_squares_ - sum_ * sum_ / n) / (n - ExactNumber(1));
    // Readings 1, 2 and 3 have sums 6 and 14, so a variance of (14 - 36 / 3) / 2 = 1. A single
    // reading has variance 0, which avoids dividing by n - 1 = 0.
    s.deviation = FormatFixed(std::sqrt(std::fabs(variance.ToDouble())), kDecimals);
    return s;
}

}  // namespace ombrix::inspection
