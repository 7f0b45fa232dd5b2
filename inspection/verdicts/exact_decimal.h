// Values compared the way the outputs show them: a value text is read as the decimal number it
// shows, held exactly as a whole number of millionths, and every limit is compared in whole
// numbers. A reading of 80.0 against 80 % of an NDFT of 100 is at the limit, never a rounding
// error above or below it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::inspection::verdicts {

// Millionths per unit: every value text of a gauge has fewer decimals than this.
inline constexpr int64_t kScale = 1'000'000;

// The value of a text in millionths ("2.45" is 2450000). Nothing when the text is not a plain
// decimal number, or is a billion or more in size (no gauge measures that; the limit keeps every
// product of the rules inside 64 bits, and the rules say "not judged" when one would not be).
std::optional<int64_t> ScaledValue(std::string_view text);

// How many decimals a value text shows ("1.25" has 2, "300" none).
int DecimalsOf(std::string_view text);

// `scaled` millionths with `decimals` decimals (0 to 6), rounded half away from zero.
std::string DecimalText(int64_t scaled, int decimals);

// `scaled` millionths with as few decimals as show it exactly ("100", "2.4", "5.4").
std::string PlainText(int64_t scaled);

// a * b and a + b, or nothing when the result does not fit.
std::optional<int64_t> Times(int64_t a, int64_t b);
std::optional<int64_t> Plus(int64_t a, int64_t b);

// round(numerator / denominator) for a positive denominator, half away from zero.
int64_t RoundedQuotient(int64_t numerator, int64_t denominator);

// "25", "16.7": count of total in percent, with one decimal where it has one.
std::string PercentText(long long count, long long total);

}  // namespace ombrix::inspection::verdicts
