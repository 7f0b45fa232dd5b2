// Texts from a gauge as well-formed UTF-8: every export format promises UTF-8, and a gauge may send
// any bytes.
#pragma once

#include <string>
#include <string_view>

namespace ombrix::inspection {

// U+FFFD in UTF-8: what stands in for a byte that begins no well-formed sequence.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when there is none
// (an overlong form, a surrogate, a code point beyond U+10FFFF, a cut-off sequence).
size_t Utf8SequenceLength(std::string_view text);

// Appends the well-formed sequence at the start of `text` to `out`, or U+FFFD for a byte that
// begins none; gives the number of bytes of `text` taken (at least 1; `text` must not be empty).
size_t AppendUtf8Sequence(std::string& out, std::string_view text);

// `text` with each byte that begins no well-formed sequence replaced by U+FFFD.
std::string WellFormedUtf8(std::string_view text);

}  // namespace ombrix::inspection
