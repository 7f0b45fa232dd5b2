// Numbers in texts: readings in download documents, serial numbers, the values of data files and
// command lines.
//
// A gauge writes numbers with a full stop as decimal point, and the saved documents must read the
// same way on every PC. Everything here therefore works in the classic locale whatever locale the
// hosting process has set (on a German or French desktop the C library's strtod and printf would
// read and write a decimal comma), and reads exactly what the C runtime's conversions read in that
// locale. Where the runtime leaves a result undefined (a whole number beyond its type) the value
// is held at the nearest limit instead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/white_space.h"

namespace ombrix {

// The value of the decimal number at the start of `text`, read as strtod reads it in the classic
// locale: leading white space, an optional sign, decimal or hexadecimal digits with an optional
// exponent, "inf" and "nan"; 0 when the text does not start with a number. A value too large for a
// double is infinite, one too small is 0.
double ParseClassicNumber(std::string_view text);

// A whole number read from a text and where its digits end.
struct ClassicInt {
    int32_t value;
    std::size_t end;  // the position just behind the last digit
};

// The whole number that starts exactly at `pos`, as the runtime's "%d" and "%ld" read one once
// they have skipped white space: an optional sign, then decimal digits up to the first other
// character. Nothing when no digit follows the sign. Values beyond 32 bits are held at the
// nearest limit. Works on narrow and on 16-bit text alike.
template <typename Char>
constexpr std::optional<ClassicInt> ScanClassicInt(std::basic_string_view<Char> text,
                                                   std::size_t pos = 0) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == Char('+') || text[pos] == Char('-'))) {
        negative = text[pos++] == Char('-');
    }
    const std::size_t digits = pos;
    // Past the first value beyond the range every further digit decides alike. (The limits are
    // the macros: this header may follow <windows.h>, whose min and max are macros too.)
    constexpr int64_t kBeyond = int64_t{INT32_MAX} + 1;
    int64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= Char('0') && text[pos] <= Char('9'); ++pos) {
        if (magnitude < kBeyond) magnitude = magnitude * 10 + (text[pos] - Char('0'));
    }
    if (pos == digits) return std::nullopt;
    const int64_t value =
        std::clamp<int64_t>(negative ? -magnitude : magnitude, INT32_MIN, INT32_MAX);
    return ClassicInt{static_cast<int32_t>(value), pos};
}

// The whole number at the start of `text` as atoi reads it: white space skipped, then
// ScanClassicInt; 0 when the text does not start with a number.
int32_t ParseClassicInt(std::string_view text);

// A double rounded once to single precision, as IEEE arithmetic rounds it: values beyond the
// single-precision range become infinite instead of being undefined behaviour.
float NarrowToSingle(double value);

// printf's "%*.*f" in the classic locale: `value` with `decimals` digits after the full stop,
// right-aligned with spaces in a field of at least `width` characters. `decimals` is 0 to 60.
std::string FormatFixed(double value, int decimals, int width = 0);

// What a value text of a download holds once trimmed, as export formats that have numbers want
// it: a whole number ("125", "-3"), a decimal number ("1.40", "2.5e3"), or something else. Only
// plain decimal notation counts: no "inf", "nan", hexadecimal or digit grouping.
struct NumberText {
    enum class Kind { Integer, Decimal, NotANumber };
    Kind kind = Kind::NotANumber;
    int64_t integer = 0;  // Kind::Integer
    double decimal = 0;   // Kind::Decimal (and Kind::Integer, as a double)
};

NumberText ReadNumberText(std::string_view text);

// A value text without the white space around it; the converter's files keep it, a table cell
// does not need it.
inline std::string TrimmedText(std::string_view text) { return std::string(TrimClassicSpace(text)); }

}  // namespace ombrix
