/*
 * Repairs text front to back, one decoded sequence or one replaced byte at a time.
 */
#include "inspection/export/utf8_text.h"

#include "platform/utf8.h"

namespace ombrix::inspection {

size_t Utf8SequenceLength(std::string_view text) {
    // The platform's decoder is the one judge of well-formed UTF-8 in the tree.
    size_t end = 0;
    char32_t code_point = 0;
    // end starts at 0, so the place where the decoder leaves it is the sequence's length.
    return platform::next_code_point(text, end, code_point) ? end : 0;
}

size_t AppendUtf8Sequence(std::string& out, std::string_view text) {
    const size_t length = Utf8SequenceLength(text);
    if (length == 0) {
        out += kReplacementCharacter;
        return 1;
    }
    out.append(text.substr(0, length));
    return length;
}

std::string WellFormedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each step is at least 1, so the loop ends; bytes 41 FF 42 become 41 EF BF BD 42.
    for (size_t i = 0; i < text.size();) i += AppendUtf8Sequence(out, text.substr(i));
    return out;
}

}  // namespace ombrix::inspection
