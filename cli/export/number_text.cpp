/*
 * Turns value texts into numbers without rounding or guessing. A text is trimmed, checked for its
 * characters, then tried as a 64-bit integer and after that as a double; whatever fails both stays
 * NotANumber, and the caller can still show the text.
 */
#include "cli/export/number_text.h"

#include <charconv>
#include <cmath>

namespace ombrix::cli {

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Digits, one sign in front, a decimal point, an exponent: nothing from_chars would read as a word.
bool LooksDecimal(std::string_view text) {
    if (text.empty()) return false;
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') {
            return false;
        }
    }
    // At least one digit is required, which refuses "-" or "e". The order of the characters is not
    // checked here: "1-2" passes and is refused later, when from_chars stops before the end.
    return digit;
}

}  // namespace

std::string TrimmedText(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

NumberText ReadNumberText(std::string_view text) {
    const std::string trimmed = TrimmedText(text);
    std::string_view digits = trimmed;
    // from_chars takes a minus sign only.
    bool signed_plus = false;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        signed_plus = true;
    }
    NumberText out;
    // LooksDecimal comes first because it refuses an empty text, on which front() must not be
    // called. With the plus sign removed, "+-5" would otherwise read as -5.
    if (!LooksDecimal(digits) || digits.front() == '+' || (signed_plus && digits.front() == '-')) {
        return out;
    }
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    int64_t integer = 0;
    // The whole text has to be used up: "1.40" stops at the point and goes on to the decimal try.
    // So does 9223372036854775808, one above the int64_t range, which becomes a Decimal.
    if (const auto [ptr, ec] = std::from_chars(first, last, integer);
        ec == std::errc() && ptr == last) {
        out.kind = NumberText::Kind::Integer;
        out.integer = integer;
        out.decimal = static_cast<double>(integer);
        return out;
    }
    double decimal = 0;
    if (const auto [ptr, ec] = std::from_chars(first, last, decimal);
        ec == std::errc() && ptr == last && std::isfinite(decimal)) {
        out.kind = NumberText::Kind::Decimal;
        out.decimal = decimal;
    }
    return out;
}

}  // namespace ombrix::cli
