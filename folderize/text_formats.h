// Numbers to and from texts, the way the C runtime's printf, atoi, strtod and sscanf treat them.
//
// The files folderize writes are read by other software that expects exactly what the printf
// formats give, and the document texts are read the way the standard conversions read them: a
// full stop as decimal point, no digit grouping, leading white space skipped. Where the runtime
// leaves a result undefined (a number too large for its type) these helpers saturate instead.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace folderize {

// printf into a string, whatever the length of the result.
#if defined(__GNUC__)
[[gnu::format(printf, 1, 2)]]
#endif
std::string FormatText(const char* format, ...);
std::string FormatTextV(const char* format, va_list args);

// Optional white space, an optional sign, then decimal digits up to the first non-digit; 0 when
// there are no digits. Values beyond the int range saturate.
int ReadDecimalInt(std::string_view text);

// A decimal floating-point number as strtod reads it in the classic locale; 0 when nothing
// matches.
double ReadDecimalDouble(std::string_view text);

// A small sscanf: `format` holds literal characters, white space (matching any amount of white
// space, including none) and the conversions %d (decimal, saturated to the int range) and %x
// (hexadecimal with an optional 0x prefix, kept modulo 2^64). Stores the converted numbers in
// `values` and returns how many conversions succeeded before the first mismatch.
int ScanNumbers(std::string_view text, std::string_view format, std::span<int64_t> values);

}  // namespace folderize
