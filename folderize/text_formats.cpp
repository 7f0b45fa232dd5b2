/*
 * Formats through vsnprintf into a string, and scans numbers by walking a format and a text side
 * by side. ScanNumbers leaves decimal numbers to the base library and hexadecimal ones to
 * read_hex, each of which hands back the position after its digits. The first mismatch ends the
 * scan with the count reached so far.
 */
#include "folderize/text_formats.h"

#include <cstdarg>
#include <cstdio>

#include "base/number_text.h"
#include "base/white_space.h"

namespace ombrix::folderize {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Sign, optional 0x or 0X, hexadecimal digits. False when no digit follows.
bool read_hex(std::string_view text, size_t& pos, int64_t& out) {
    size_t p = pos;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    // The prefix counts only when a digit follows it: "0xg" reads as the number 0.
    if (p + 2 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X') &&
        hex_digit(text[p + 2]) >= 0) {
        p += 2;
    }
    const size_t digits_start = p;
    uint64_t value = 0;
    while (p < text.size() && hex_digit(text[p]) >= 0) {
        value = value * 16 + static_cast<uint64_t>(hex_digit(text[p]));
        ++p;
    }
    if (p == digits_start) return false;
    // Unsigned arithmetic wraps: beyond sixteen significant digits the highest ones drop out, and
    // "-1" becomes all one bits, which the cast below turns into -1.
    if (negative) value = 0 - value;
    out = static_cast<int64_t>(value);
    pos = p;
    return true;
}

}  // namespace

std::string FormatTextV(const char* format, va_list args) {
    va_list again;
    // The first vsnprintf uses up `args`, so a second pass needs its own copy.
    va_copy(again, args);
    char small[128];
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    std::string out;
    if (needed >= 0 && static_cast<size_t>(needed) < sizeof small) {
        out.assign(small, static_cast<size_t>(needed));
    } else if (needed > 0) {
        // One more for the terminating null: a result of 128 characters does not fit `small`, is
        // made in 129 bytes and cut back to 128.
        out.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<size_t>(needed));
    }
    va_end(again);
    return out;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatTextV(format, args);
    va_end(args);
    return out;
}

// "12 0x1F" read with "%d %x" stores 12 and 31 and returns 2. Slots past the returned count keep
// what they held.
int ScanNumbers(std::string_view text, std::string_view format, std::span<int64_t> values) {
    size_t pos = 0;
    int converted = 0;
    for (size_t f = 0; f < format.size(); ++f) {
        const char c = format[f];
        if (ombrix::IsClassicSpace(c)) {
            pos = ombrix::SkipClassicSpace(text, pos);
        } else if (c == '%' && f + 1 < format.size() && format[f + 1] != '%') {
            const char conversion = format[++f];
            // A full `values` ends the scan as a mismatch does, so nothing is stored past the
            // span.
            if (static_cast<size_t>(converted) >= values.size()) return converted;
            pos = ombrix::SkipClassicSpace(text, pos);
            int64_t value = 0;
            bool ok = false;
            if (conversion == 'd') {
                if (const auto number = ombrix::ScanClassicInt(text, pos)) {
                    value = number->value;
                    pos = number->end;
                    ok = true;
                }
            } else if (conversion == 'x') {
                ok = read_hex(text, pos, value);
            }
            if (!ok) return converted;
            values[static_cast<size_t>(converted++)] = value;
        } else {
            if (c == '%') ++f;  // "%%" matches one '%'
            // A literal skips no white space before it: "12 :5" against "%d:%d" stops at the space
            // and returns 1.
            if (pos >= text.size() || text[pos] != c) return converted;
            ++pos;
        }
    }
    return converted;
}

}  // namespace ombrix::folderize
