#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace ombrix {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// from_chars reports a value beyond the range of double without giving it, where strtod gives
// infinity for an overflow and 0 for an underflow. The position of the first significant digit
// plus the exponent tells the two apart: positive for an overflow. Hexadecimal digits count four
// binary places each and their exponent is binary.
bool Overflows(std::string_view number, bool hex) {
    const auto is_digit = hex ? IsHexDigit : IsDigit;
    const long places = hex ? 4 : 1;
    const char exponent_mark = hex ? 'p' : 'e';
    size_t i = 0;
    long position = 0;
    bool significant = false;
    for (; i < number.size() && is_digit(number[i]); ++i) {
        if (number[i] != '0') significant = true;
        if (significant) position += places;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && is_digit(number[i]); ++i) {
            if (significant) continue;
            if (number[i] != '0') {
                significant = true;
            } else {
                position -= places;
            }
        }
    }
    if (i < number.size() && (number[i] | 0x20) == exponent_mark) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
            negative = number[i++] == '-';
        }
        long exponent = 0;
        for (; i < number.size() && IsDigit(number[i]); ++i) {
            // Past a few million every exponent decides alike; stop before the long overflows.
            if (exponent < 10000000) exponent = exponent * 10 + (number[i] - '0');
        }
        position += negative ? -exponent : exponent;
    }
    return position > 0;
}

}  // namespace

double ParseClassicNumber(std::string_view text) {
    size_t i = SkipClassicSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string_view number = text.substr(i);
    // from_chars would take a second sign; strtod takes only one.
    if (number.empty() || number.front() == '+' || number.front() == '-') return 0.0;

    auto format = std::chars_format::general;
    if (number.size() > 2 && number[0] == '0' && (number[1] | 0x20) == 'x' &&
        (IsHexDigit(number[2]) ||
         (number[2] == '.' && number.size() > 3 && IsHexDigit(number[3])))) {
        number.remove_prefix(2);
        format = std::chars_format::hex;
    }
    double value = 0.0;
    const auto result =
        std::from_chars(number.data(), number.data() + number.size(), value, format);
    if (result.ec == std::errc::invalid_argument) return 0.0;
    if (result.ec == std::errc::result_out_of_range) {
        value = Overflows(number, format == std::chars_format::hex)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    }
    return negative ? -value : value;
}

int32_t ParseClassicInt(std::string_view text) {
    const auto number = ScanClassicInt(text, SkipClassicSpace(text));
    return number ? number->value : 0;
}

float NarrowToSingle(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // Half a unit in the last place above the largest float: from there on IEEE rounding overflows.
    constexpr double kOverflow = 0x1.ffffffp127;
    const double magnitude = std::fabs(value);
    if (magnitude > kMax) {
        const float limit = magnitude >= kOverflow ? std::numeric_limits<float>::infinity()
                                                   : std::numeric_limits<float>::max();
        return std::signbit(value) ? -limit : limit;
    }
    return static_cast<float>(value);
}

std::string FormatFixed(double value, int decimals, int width) {
    // The widest fixed text of a double: a sign, 309 integer digits, a point and the decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, decimals);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
    return text;
}

namespace {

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
    return digit;
}

}  // namespace

NumberText ReadNumberText(std::string_view text) {
    std::string_view digits = TrimClassicSpace(text);
    // from_chars takes a minus sign only.
    bool signed_plus = false;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        signed_plus = true;
    }
    NumberText out;
    if (!LooksDecimal(digits) || digits.front() == '+' || (signed_plus && digits.front() == '-')) {
        return out;
    }
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    int64_t integer = 0;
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

}  // namespace ombrix
