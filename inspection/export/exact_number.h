// Numbers held exactly: a whole number of any size, and a fraction of two of them. A value text of
// a gauge ("79.9999999", "1.25e-3") is read as the decimal number it shows, however many digits
// it has, and every sum, product, quotient and comparison of such numbers is exact. Units convert
// exactly too (1 mil is 127/5 µm; °F = °C × 9/5 + 32), so that a limit in one unit compares with a
// reading in another without a rounding on either side.
//
// Small numbers stay in a machine word and only a number that does not fit one takes a vector of
// 32-bit limbs: a million readings of a few digits each cost no allocation.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::inspection {

class BigInteger {
public:
    BigInteger() = default;
    BigInteger(int64_t value) : small_(value) {}  // NOLINT: a whole number is one
    BigInteger(const BigInteger& other);
    BigInteger& operator=(const BigInteger& other);
    BigInteger(BigInteger&&) noexcept = default;
    BigInteger& operator=(BigInteger&&) noexcept = default;
    ~BigInteger() = default;

    static BigInteger PowerOfTen(int exponent);  // exponent from 0

    int Sign() const;  // -1, 0 or 1
    bool IsZero() const { return Sign() == 0; }
    BigInteger Negated() const;
    BigInteger Magnitude() const;

    friend BigInteger operator+(const BigInteger& a, const BigInteger& b);
    friend BigInteger operator-(const BigInteger& a, const BigInteger& b);
    friend BigInteger operator*(const BigInteger& a, const BigInteger& b);
    friend bool operator==(const BigInteger& a, const BigInteger& b);
    friend std::strong_ordering operator<=>(const BigInteger& a, const BigInteger& b);

    // The quotient truncated toward zero and the remainder with the dividend's sign, as the
    // language's / and % give them; `divisor` is not zero.
    static void Divide(const BigInteger& dividend, const BigInteger& divisor, BigInteger& quotient,
                       BigInteger& remainder);
    // The greatest common divisor of the magnitudes; 0 only for two zeros.
    static BigInteger Gcd(const BigInteger& a, const BigInteger& b);

    std::optional<int64_t> ToInt64() const;
    double ToDouble() const;
    std::string ToString() const;  // decimal digits, "-" in front of a negative number

private:
    using Limbs = std::vector<uint32_t>;  // least significant first, no zero limb on top
    struct Large {
        bool negative = false;
        Limbs magnitude;  // beyond what an int64_t holds
    };

    static BigInteger FromMagnitude(bool negative, Limbs magnitude);
    void Split(bool& negative, Limbs& magnitude) const;

    int64_t small_ = 0;            // the value while large_ is empty
    std::unique_ptr<Large> large_;  // only for a value that does not fit small_
};

class ExactNumber {
public:
    ExactNumber() = default;                   // 0
    ExactNumber(int64_t whole) : numerator_(whole) {}  // NOLINT: a whole number is one
    // numerator / denominator; `denominator` is not zero.
    static ExactNumber Ratio(const BigInteger& numerator, const BigInteger& denominator);

    // The decimal number a value text shows: what ReadNumberText (base/number_text.h) reads as a
    // number (white space around it, an optional sign, digits with an optional point and
    // exponent), exactly. Nothing for any other text, and for a text of more than a thousand
    // digits or an exponent beyond a thousand (no gauge writes one; it would only cost time).
    static std::optional<ExactNumber> FromText(std::string_view text);

    int Sign() const { return numerator_.Sign(); }
    bool IsWhole() const;
    // The number when it is whole and fits a word.
    std::optional<int64_t> WholeValue() const;

    friend ExactNumber operator+(const ExactNumber& a, const ExactNumber& b);
    friend ExactNumber operator-(const ExactNumber& a, const ExactNumber& b);
    friend ExactNumber operator*(const ExactNumber& a, const ExactNumber& b);
    // `b` is not zero.
    friend ExactNumber operator/(const ExactNumber& a, const ExactNumber& b);
    ExactNumber& operator+=(const ExactNumber& b) { return *this = *this + b; }
    friend bool operator==(const ExactNumber& a, const ExactNumber& b);
    friend std::strong_ordering operator<=>(const ExactNumber& a, const ExactNumber& b);

    // Rounded half away from zero to `decimals` decimals (0 to 60), all of them written:
    // "338.25" with 1 is "338.3", "-0.04" with 1 is "-0.0"... written "0.0" (no sign on zero).
    std::string Fixed(int decimals) const;
    // As few decimals as show the number exactly ("100", "2.4", "119.38") when that takes at most
    // `max_decimals`; otherwise rounded to `max_decimals`, with the zeros at its end left out.
    std::string Plain(int max_decimals = 6) const;
    double ToDouble() const;

private:
    ExactNumber(BigInteger numerator, BigInteger denominator);  // already in lowest terms

    BigInteger numerator_;
    BigInteger denominator_ = 1;  // above 0, no common divisor with the numerator
};

// How many decimals a value text shows ("1.25" has 2, "300" none, "2.5e3" 1).
int DecimalsShown(std::string_view text);

}  // namespace ombrix::inspection
