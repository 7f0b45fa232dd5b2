// White space in texts from gauges, documents and command lines.
//
// Everything the system reads with the C runtime's conversions (atoi, strtod, "%ld", sscanf, the
// trimming of a data response's values) skips the white space of the classic locale: blank, tab,
// line feed, vertical tab, form feed and carriage return. The same six characters count whatever
// the locale or the width of the characters, so that a serial number or a reading reads the same
// on every PC. (XML has a white space rule of its own, which xmldoc/ keeps.)
#pragma once

#include <cstddef>
#include <string_view>

namespace ombrix {

template <typename Char>
constexpr bool IsClassicSpace(Char c) {
    return c == Char(' ') || (c >= Char('\t') && c <= Char('\r'));
}

// The position of the first character at or after `pos` that is not white space.
template <typename Char>
constexpr std::size_t SkipClassicSpace(std::basic_string_view<Char> text, std::size_t pos = 0) {
    while (pos < text.size() && IsClassicSpace(text[pos])) ++pos;
    return pos;
}

// `text` without white space at either end.
constexpr std::string_view TrimClassicSpace(std::string_view text) {
    const std::size_t begin = SkipClassicSpace(text);
    std::size_t end = text.size();
    while (end > begin && IsClassicSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace ombrix
