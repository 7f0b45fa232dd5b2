// The numbers in a download's texts, as export formats that have numbers want them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix::cli {

// A value text without the white space around it; the converter's files keep it, a table cell
// does not need it.
std::string TrimmedText(std::string_view text);

// What a value text holds once trimmed: a whole number ("125", "-3"), a decimal number ("1.40",
// "2.5e3"), or something else. Only plain decimal notation counts: no "inf", "nan", hexadecimal or
// digit grouping, whatever the locale.
struct NumberText {
    enum class Kind { Integer, Decimal, NotANumber };
    Kind kind = Kind::NotANumber;
    int64_t integer = 0;  // Kind::Integer
    double decimal = 0;   // Kind::Decimal (and Kind::Integer, as a double)
};

NumberText ReadNumberText(std::string_view text);

}  // namespace ombrix::cli
