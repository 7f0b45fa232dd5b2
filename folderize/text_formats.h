// Texts made and read the way the C runtime's printf and sscanf make and read them.
//
// The files folderize writes are read by other software that expects exactly what the printf
// formats give, and a few texts of the documents and data files are read with sscanf formats.
// Single numbers are read by base/number_text.h, the rules that the library shares.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ombrix::folderize {

// printf into a string, whatever the length of the result.
#if defined(__GNUC__)
[[gnu::format(printf, 1, 2)]]
#endif
std::string FormatText(const char* format, ...);
std::string FormatTextV(const char* format, va_list args);

// A small sscanf: `format` holds literal characters, white space (matching any amount of white
// space, including none) and the conversions %d (decimal, saturated to the int range) and %x
// (hexadecimal with an optional 0x prefix, kept modulo 2^64). Stores the converted numbers in
// `values` and returns how many conversions succeeded before the first mismatch.
int ScanNumbers(std::string_view text, std::string_view format, std::span<int64_t> values);

}  // namespace ombrix::folderize
