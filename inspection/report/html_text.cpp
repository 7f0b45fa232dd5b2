/*
 * Copies text into HTML from left to right, replacing what markup or the page cannot hold: single
 * ASCII bytes are settled in AppendEscaped itself, and all others go to AppendUtf8Sequence, whose
 * result says how far to move on.
 */
#include "inspection/report/html_text.h"

#include "inspection/export/utf8_text.h"

namespace ombrix::inspection::report {

void AppendEscaped(std::string& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        switch (c) {
            case '&': out += "&amp;"; ++i; continue;
            case '<': out += "&lt;"; ++i; continue;
            case '>': out += "&gt;"; ++i; continue;
            case '"': out += "&quot;"; ++i; continue;
            case '\'': out += "&#39;"; ++i; continue;
            default: break;
        }
        const auto byte = static_cast<unsigned char>(c);
        // Tested before the UTF-8 step, since control characters are valid UTF-8 and would pass
        // through it.
        if (byte < 0x20 || byte == 0x7F) {
            if (c == '\t' || c == '\n' || c == '\r') {
                out += c;
            } else {
                out += kReplacementCharacter;
            }
            ++i;
            continue;
        }
        i += AppendUtf8Sequence(out, text.substr(i));
    }
}

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

}  // namespace ombrix::inspection::report
