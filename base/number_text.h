// Numbers in the texts of download documents.
//
// A gauge writes numbers with a full stop as decimal point, and the saved documents must read the
// same way on every PC. Both directions therefore work in the classic locale whatever locale the
// hosting process has set: on a German or French desktop the C library's strtod and printf would
// read and write a decimal comma.
#pragma once

#include <string>
#include <string_view>

namespace ombrix {

// The value of the decimal number at the start of `text`, read as strtod reads it in the classic
// locale: leading white space, an optional sign, decimal or hexadecimal digits with an optional
// exponent, "inf" and "nan"; 0 when the text does not start with a number. A value too large for a
// double is infinite, one too small is 0.
double ParseClassicNumber(std::string_view text);

// A double rounded once to single precision, as IEEE arithmetic rounds it: values beyond the
// single-precision range become infinite instead of being undefined behaviour.
float NarrowToSingle(double value);

// printf's "%*.*f" in the classic locale: `value` with `decimals` digits after the full stop,
// right-aligned with spaces in a field of at least `width` characters. `decimals` is 0 to 60.
std::string FormatFixed(double value, int decimals, int width = 0);

}  // namespace ombrix
