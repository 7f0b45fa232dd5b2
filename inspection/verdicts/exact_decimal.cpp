/*
 * Converts decimal texts to 64-bit counts of millionths and back, so that the work in between is
 * done on integers. ScaledValue is the way in; DecimalText is the way out, with PlainText choosing
 * the number of decimals for it. Integer rounding goes through RoundedQuotient, and no state is
 * kept between calls.
 */
#include "inspection/verdicts/exact_decimal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/number_text.h"

namespace ombrix::inspection::verdicts {

namespace {

// Times kScale this is 1e15, which fits int64_t and stays below 2^53, where a double still tells
// neighbouring whole numbers apart.
constexpr double kLargest = 1e9;

int64_t PowerOfTen(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

}  // namespace

std::optional<int64_t> ScaledValue(std::string_view text) {
    const NumberText n = ReadNumberText(text);
    // Written as a negated less-than so that a NaN, which compares false, is refused as well.
    if (n.kind == NumberText::Kind::NotANumber || !(std::fabs(n.decimal) < kLargest)) {
        return std::nullopt;
    }
    if (n.kind == NumberText::Kind::Integer) return n.integer * kScale;
    // Below a billion with at most six decimals, the double is within a far smaller distance of
    // the millionth than half of one: rounding gives the exact number the text shows.
    return std::llround(n.decimal * static_cast<double>(kScale));
}

int DecimalsOf(std::string_view text) {
    const std::string trimmed = TrimmedText(text);
    const size_t point = trimmed.find('.');
    if (point == std::string::npos) return 0;
    size_t end = point + 1;
    while (end < trimmed.size() && trimmed[end] >= '0' && trimmed[end] <= '9') ++end;
    return static_cast<int>(std::min<size_t>(end - point - 1, 6));
}

std::string DecimalText(int64_t scaled, int decimals) {
    decimals = std::clamp(decimals, 0, 6);
    const int64_t step = PowerOfTen(6 - decimals);
    const bool negative = scaled < 0;
    const int64_t magnitude = RoundedQuotient(negative ? -scaled : scaled, step);
    const int64_t unit = PowerOfTen(decimals);
    // The sign depends on the rounded magnitude: -400 with 2 decimals rounds to 0 and prints
    // "0.00", without a minus.
    std::string text = (negative && magnitude != 0 ? "-" : "") + std::to_string(magnitude / unit);
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % unit);
        // A remainder has no leading zeros of its own: 2050000 with 2 decimals leaves 5, padded to
        // "05" for "2.05".
        text += "." + std::string(static_cast<size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

std::string PlainText(int64_t scaled) {
    // Drops a decimal while its digit is zero: 2400000 divides by 100000 but not by 1000000, so
    // one decimal stays.
    int decimals = 6;
    while (decimals > 0 && scaled % PowerOfTen(7 - decimals) == 0) --decimals;
    return DecimalText(scaled, decimals);
}

std::optional<int64_t> Times(int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
    return out;
}

std::optional<int64_t> Plus(int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

int64_t RoundedQuotient(int64_t numerator, int64_t denominator) {
    const int64_t half = denominator / 2;
    // Division truncates toward zero, so a negative numerator is rounded as its mirror image: 5/2
    // gives 3 and -5/2 gives -3.
    return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

std::string PercentText(long long count, long long total) {
    if (total <= 0) return "0";
    // Rounds in tenths of a percent: 1 of 6 is 1000/6, rounded to 167, which PlainText writes as
    // "16.7".
    const int64_t tenths = RoundedQuotient(static_cast<int64_t>(count) * 1000, total);
    return PlainText(tenths * (kScale / 10));
}

}  // namespace ombrix::inspection::verdicts
