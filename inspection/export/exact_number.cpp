/*
 * Computes with whole numbers of any size and with fractions of them, so that decimal texts can be
 * added, compared and rounded without binary error. A BigInteger is a single int64 while its value
 * fits, otherwise a sign and 32-bit limbs, lowest first; the operators try the word first and fall
 * back to Split, limb arithmetic and FromMagnitude, which chooses the form again. An ExactNumber
 * is a fraction in lowest terms with a positive denominator: Ratio brings results to that form,
 * and equality, ordering, IsWhole and Plain depend on it.
 */
#include "inspection/export/exact_number.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "base/number_text.h"
#include "base/white_space.h"

namespace ombrix::inspection {

namespace {

using Limbs = std::vector<uint32_t>;

constexpr uint64_t kLimbBase = uint64_t{1} << 32;
// The limits of a value text FromText reads (see the header).
constexpr size_t kMostDigits = 1000;
// Together with kMostDigits this keeps the power of ten that FromText builds at 10^2000 or below.
constexpr long kMostExponent = 1000;
// DecimalsShown counts no further: no output shows more.
constexpr int kMostDecimalsShown = 30;

// Without zero limbs at the top, zero is the empty vector and CompareMagnitudes can order numbers
// by their limb count first.
void Trim(Limbs& m) {
    while (!m.empty() && m.back() == 0) m.pop_back();
}

Limbs LimbsOf(uint64_t value) {
    Limbs m;
    while (value != 0) {
        m.push_back(static_cast<uint32_t>(value));
        value >>= 32;
    }
    return m;
}

int CompareMagnitudes(const Limbs& a, const Limbs& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

Limbs AddMagnitudes(const Limbs& a, const Limbs& b) {
    const Limbs& longer = a.size() >= b.size() ? a : b;
    const Limbs& shorter = a.size() >= b.size() ? b : a;
    // The extra limb takes the last carry: 0xFFFFFFFF + 1 gives the limbs 0 and 1. Trim drops it
    // when it stays zero.
    Limbs sum(longer.size() + 1, 0);
    uint64_t carry = 0;
    for (size_t i = 0; i < longer.size(); ++i) {
        const uint64_t s = uint64_t{longer[i]} + (i < shorter.size() ? shorter[i] : 0) + carry;
        sum[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    sum[longer.size()] = static_cast<uint32_t>(carry);
    Trim(sum);
    return sum;
}

// a − b for a ≥ b.
Limbs SubtractMagnitudes(const Limbs& a, const Limbs& b) {
    Limbs difference(a.size(), 0);
    int64_t borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // A signed word holds the negative step: 0 - 1 gives d = -1, which becomes 4294967295 with
        // a borrow of 1 from the next limb.
        int64_t d = int64_t{a[i]} - (i < b.size() ? int64_t{b[i]} : 0) - borrow;
        borrow = d < 0 ? 1 : 0;
        if (d < 0) d += static_cast<int64_t>(kLimbBase);
        difference[i] = static_cast<uint32_t>(d);
    }
    Trim(difference);
    return difference;
}

Limbs MultiplyMagnitudes(const Limbs& a, const Limbs& b) {
    if (a.empty() || b.empty()) return {};
    Limbs product(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            // This cannot overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
            const uint64_t t = uint64_t{a[i]} * b[j] + product[i + j] + carry;
            product[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        size_t k = i + b.size();
        while (carry != 0) {
            const uint64_t t = uint64_t{product[k]} + carry;
            product[k++] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
    }
    Trim(product);
    return product;
}

// a = q × d + r for a one-limb divisor d; returns r.
uint32_t DivideBySmall(Limbs& a, uint32_t d) {
    uint64_t rest = 0;
    for (size_t i = a.size(); i-- > 0;) {
        // rest is below d, so t / d fits one limb.
        const uint64_t t = (rest << 32) | a[i];
        a[i] = static_cast<uint32_t>(t / d);
        rest = t % d;
    }
    Trim(a);
    return static_cast<uint32_t>(rest);
}

// Bit by bit: the numbers divided here (the rounding of a text, a greatest common divisor) have a
// few limbs, and this cannot go wrong the way a quotient digit estimate can.
void DivideMagnitudes(const Limbs& a, const Limbs& d, Limbs& quotient, Limbs& remainder) {
    // The outputs are cleared before a and d are read, so they must be other objects than the
    // inputs. d must not be zero.
    quotient.assign(a.size(), 0);
    remainder.clear();
    if (d.size() == 1) {
        quotient = a;
        const uint32_t r = DivideBySmall(quotient, d[0]);
        if (r != 0) remainder.push_back(r);
        return;
    }
    for (size_t bit = a.size() * 32; bit-- > 0;) {
        // remainder = remainder × 2 + the next bit of a
        uint32_t carry = (a[bit / 32] >> (bit % 32)) & 1u;
        for (uint32_t& limb : remainder) {
            const uint32_t top = limb >> 31;
            limb = (limb << 1) | carry;
            carry = top;
        }
        // Only a set bit is pushed, so remainder never gains a zero top limb and the comparison
        // below stays valid.
        if (carry != 0) remainder.push_back(carry);
        // remainder was below d before the doubling, so it is now below 2 × d and one subtraction
        // is enough.
        if (CompareMagnitudes(remainder, d) >= 0) {
            remainder = SubtractMagnitudes(remainder, d);
            quotient[bit / 32] |= 1u << (bit % 32);
        }
    }
    Trim(quotient);
}

}  // namespace

// Each object owns its limbs alone, so a copy gets limbs of its own.
BigInteger::BigInteger(const BigInteger& other)
    : small_(other.small_),
      large_(other.large_ ? std::make_unique<Large>(*other.large_) : nullptr) {}

BigInteger& BigInteger::operator=(const BigInteger& other) {
    if (this != &other) {
        small_ = other.small_;
        large_ = other.large_ ? std::make_unique<Large>(*other.large_) : nullptr;
    }
    return *this;
}


// Limb results come through here so that large_ is set only for a value that no int64 holds.
// ToInt64 relies on this when it returns nothing for a large number, and Sign when it takes a
// large number to be nonzero.
BigInteger BigInteger::FromMagnitude(bool negative, Limbs magnitude) {
    Trim(magnitude);
    BigInteger out;
    if (magnitude.size() <= 2) {
        const uint64_t m = magnitude.empty() ? 0
                                             : uint64_t{magnitude[0]} |
                                                   (magnitude.size() > 1 ? uint64_t{magnitude[1]} << 32
                                                                         : 0);
        if (!negative && m <= static_cast<uint64_t>(INT64_MAX)) {
            out.small_ = static_cast<int64_t>(m);
            return out;
        }
        // The negative side reaches one further, to 2^63. The subtraction is unsigned, so that m =
        // 2^63 wraps to the bits of INT64_MIN instead of overflowing.
        if (negative && m <= static_cast<uint64_t>(INT64_MAX) + 1) {
            out.small_ = static_cast<int64_t>(0 - m);
            return out;
        }
    }
    out.large_ = std::make_unique<Large>(Large{negative, std::move(magnitude)});
    return out;
}

void BigInteger::Split(bool& negative, Limbs& magnitude) const {
    if (large_) {
        negative = large_->negative;
        magnitude = large_->magnitude;
        return;
    }
    negative = small_ < 0;
    // Negated as unsigned, since -INT64_MIN does not fit an int64; here it gives 2^63.
    magnitude = LimbsOf(negative ? 0 - static_cast<uint64_t>(small_) : static_cast<uint64_t>(small_));
}

BigInteger BigInteger::PowerOfTen(int exponent) {
    BigInteger out = 1;
    // 10^18 fits a word: whole steps of it first.
    for (; exponent >= 18; exponent -= 18) out = out * BigInteger(1'000'000'000'000'000'000);
    // At most 17 factors are left, so rest stays within an int64. Exponent 20 takes one step of
    // 10^18 and then 100.
    int64_t rest = 1;
    while (exponent-- > 0) rest *= 10;
    return out * BigInteger(rest);
}

int BigInteger::Sign() const {
    if (large_) return large_->negative ? -1 : 1;
    return (small_ > 0) - (small_ < 0);
}

BigInteger BigInteger::Negated() const {
    if (!large_ && small_ != INT64_MIN) return BigInteger(-small_);
    bool negative = false;
    Limbs m;
    Split(negative, m);
    return FromMagnitude(!negative, std::move(m));
}

BigInteger BigInteger::Magnitude() const { return Sign() < 0 ? Negated() : *this; }

BigInteger operator+(const BigInteger& a, const BigInteger& b) {
    int64_t sum = 0;
    if (!a.large_ && !b.large_ && !__builtin_add_overflow(a.small_, b.small_, &sum)) return sum;
    bool an = false, bn = false;
    Limbs am, bm;
    a.Split(an, am);
    b.Split(bn, bm);
    if (an == bn) return BigInteger::FromMagnitude(an, AddMagnitudes(am, bm));
    // With unlike signs the smaller magnitude is taken from the larger, whose sign the result
    // keeps; SubtractMagnitudes needs that order.
    const int order = CompareMagnitudes(am, bm);
    if (order == 0) return 0;
    return order > 0 ? BigInteger::FromMagnitude(an, SubtractMagnitudes(am, bm))
                     : BigInteger::FromMagnitude(bn, SubtractMagnitudes(bm, am));
}

BigInteger operator-(const BigInteger& a, const BigInteger& b) {
    int64_t difference = 0;
    if (!a.large_ && !b.large_ && !__builtin_sub_overflow(a.small_, b.small_, &difference)) {
        return difference;
    }
    return a + b.Negated();
}

BigInteger operator*(const BigInteger& a, const BigInteger& b) {
    int64_t product = 0;
    if (!a.large_ && !b.large_ && !__builtin_mul_overflow(a.small_, b.small_, &product)) {
        return product;
    }
    bool an = false, bn = false;
    Limbs am, bm;
    a.Split(an, am);
    b.Split(bn, bm);
    return BigInteger::FromMagnitude(an != bn, MultiplyMagnitudes(am, bm));
}

bool operator==(const BigInteger& a, const BigInteger& b) { return (a <=> b) == 0; }

std::strong_ordering operator<=>(const BigInteger& a, const BigInteger& b) {
    if (!a.large_ && !b.large_) return a.small_ <=> b.small_;
    const int as = a.Sign(), bs = b.Sign();
    if (as != bs) return as <=> bs;
    bool an = false, bn = false;
    Limbs am, bm;
    a.Split(an, am);
    b.Split(bn, bm);
    const int order = CompareMagnitudes(am, bm);
    // Of two negative numbers the one with the larger magnitude is the smaller, so the order turns
    // round.
    return (an ? -order : order) <=> 0;
}

void BigInteger::Divide(const BigInteger& dividend, const BigInteger& divisor, BigInteger& quotient,
                        BigInteger& remainder) {
    // INT64_MIN / -1 is 2^63, which no int64 holds, so that pair goes through the limbs. The
    // divisor must not be zero.
    if (!dividend.large_ && !divisor.large_ &&
        !(dividend.small_ == INT64_MIN && divisor.small_ == -1)) {
        // Both results are worked out before either output is written, so an output may be the
        // same object as an input.
        const int64_t q = dividend.small_ / divisor.small_;
        const int64_t r = dividend.small_ % divisor.small_;
        quotient = q;
        remainder = r;
        return;
    }
    bool an = false, bn = false;
    Limbs am, bm, q, r;
    dividend.Split(an, am);
    divisor.Split(bn, bm);
    DivideMagnitudes(am, bm, q, r);
    quotient = FromMagnitude(an != bn, std::move(q));
    // The remainder takes the dividend's sign and the quotient is cut towards zero, as in the word
    // case: -7 / 2 gives -3 and -1.
    remainder = FromMagnitude(an, std::move(r));
}

BigInteger BigInteger::Gcd(const BigInteger& a, const BigInteger& b) {
    if (!a.large_ && !b.large_) {
        const auto magnitude = [](int64_t v) {
            return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        };
        // The magnitudes are unsigned because that of INT64_MIN is 2^63; the result can be 2^63
        // too, so it goes through FromMagnitude.
        return FromMagnitude(false, LimbsOf(std::gcd(magnitude(a.small_), magnitude(b.small_))));
    }
    BigInteger x = a.Magnitude(), y = b.Magnitude();
    BigInteger q, r;
    // Euclid's steps: the pair (x, y) becomes (y, x mod y) until y is zero. The result is never
    // negative, and a zero beside another number gives that number's magnitude.
    while (!y.IsZero()) {
        Divide(x, y, q, r);
        x = std::move(y);
        y = std::move(r);
    }
    return x;
}

std::optional<int64_t> BigInteger::ToInt64() const {
    if (large_) return std::nullopt;
    return small_;
}

double BigInteger::ToDouble() const {
    if (!large_) return static_cast<double>(small_);
    double value = 0;
    for (size_t i = large_->magnitude.size(); i-- > 0;) {
        value = value * static_cast<double>(kLimbBase) + large_->magnitude[i];
    }
    return large_->negative ? -value : value;
}

std::string BigInteger::ToString() const {
    if (!large_) return std::to_string(small_);
    Limbs m = large_->magnitude;
    std::string digits;
    while (!m.empty()) {
        uint32_t chunk = DivideBySmall(m, 1'000'000'000);
        // A chunk holds nine decimal digits, lowest first. Chunks below the top one must give all
        // nine, zeros included; only the top one stops early. 10^19 gives the chunks 0, 0 and 10.
        for (int i = 0; i < 9 && (chunk != 0 || !m.empty()); ++i) {
            digits += static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    }
    // The sign goes last because the text is reversed next.
    if (large_->negative) digits += '-';
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Takes the parts as they are: they must already be in lowest terms with a positive denominator.
// Anything else goes through Ratio.
ExactNumber::ExactNumber(BigInteger numerator, BigInteger denominator)
    : numerator_(std::move(numerator)), denominator_(std::move(denominator)) {}

ExactNumber ExactNumber::Ratio(const BigInteger& numerator, const BigInteger& denominator) {
    // The sign moves to the numerator: 6 / -4 becomes -6 / 4 and then, divided by 2, -3 / 2. Zero
    // over any positive denominator becomes 0 / 1, so zero has one form.
    const bool flip = denominator.Sign() < 0;
    BigInteger n = flip ? numerator.Negated() : numerator;
    BigInteger d = flip ? denominator.Negated() : denominator;
    const BigInteger g = BigInteger::Gcd(n, d);
    if (g.IsZero() || g == BigInteger(1)) return ExactNumber(std::move(n), std::move(d));
    BigInteger nq, dq, rest;
    BigInteger::Divide(n, g, nq, rest);
    BigInteger::Divide(d, g, dq, rest);
    return ExactNumber(std::move(nq), std::move(dq));
}

std::optional<ExactNumber> ExactNumber::FromText(std::string_view text) {
    // This check vouches for the form of the text, so the loops below only take it apart.
    if (ReadNumberText(text).kind == NumberText::Kind::NotANumber) return std::nullopt;
    std::string_view s = TrimClassicSpace(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    BigInteger value;
    size_t digits = 0;
    long decimals = 0;
    bool point = false;
    int64_t chunk = 0;
    int chunk_digits = 0;
    size_t at = 0;
    for (; at < s.size(); ++at) {
        const char c = s[at];
        if (c == '.') {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        // Every digit counts, leading and trailing zeros too.
        if (++digits > kMostDigits) return std::nullopt;
        if (point) ++decimals;
        // Digits gather in a word, 18 at a time, which stays below 10^18; so the big
        // multiplication runs once per 18 digits.
        chunk = chunk * 10 + (c - '0');
        if (++chunk_digits == 18) {
            value = value * BigInteger::PowerOfTen(18) + BigInteger(chunk);
            chunk = 0;
            chunk_digits = 0;
        }
    }
    value = value * BigInteger::PowerOfTen(chunk_digits) + BigInteger(chunk);
    long exponent = 0;
    if (at < s.size()) {  // 'e' or 'E', as ReadNumberText made sure
        ++at;
        bool exponent_negative = false;
        if (at < s.size() && (s[at] == '-' || s[at] == '+')) exponent_negative = s[at++] == '-';
        for (; at < s.size(); ++at) {
            exponent = exponent * 10 + (s[at] - '0');
            // Tested after each digit, so a long exponent is refused before it can overflow.
            if (exponent > kMostExponent) return std::nullopt;
        }
        if (exponent_negative) exponent = -exponent;
    }
    // "12.50e-1" has the digits 1250, two decimals and exponent -1: scale 3, so 1250 / 1000,
    // reduced to 5 / 4. "2.5e3" has scale -2, so 25 × 100.
    const long scale = decimals - exponent;
    if (negative) value = value.Negated();
    if (scale <= 0) {
        return ExactNumber(value * BigInteger::PowerOfTen(static_cast<int>(-scale)), 1);
    }
    return Ratio(value, BigInteger::PowerOfTen(static_cast<int>(scale)));
}

bool ExactNumber::IsWhole() const { return denominator_ == BigInteger(1); }

// Nothing for a fraction, and nothing for a whole number beyond an int64.
std::optional<int64_t> ExactNumber::WholeValue() const {
    if (!IsWhole()) return std::nullopt;
    return numerator_.ToInt64();
}

ExactNumber operator+(const ExactNumber& a, const ExactNumber& b) {
    // The sum still needs reducing: 1/4 + 1/4 is 2/4, then 1/2.
    if (a.denominator_ == b.denominator_) {
        return ExactNumber::Ratio(a.numerator_ + b.numerator_, a.denominator_);
    }
    // The least common denominator keeps the numbers small: for 1/4 + 1/6, g is 2 and the parts
    // are 2 and 3, which gives (3 + 2) / 12.
    const BigInteger g = BigInteger::Gcd(a.denominator_, b.denominator_);
    BigInteger a_part, b_part, rest;
    BigInteger::Divide(a.denominator_, g, a_part, rest);
    BigInteger::Divide(b.denominator_, g, b_part, rest);
    return ExactNumber::Ratio(a.numerator_ * b_part + b.numerator_ * a_part,
                              a_part * b.denominator_);
}

ExactNumber operator-(const ExactNumber& a, const ExactNumber& b) {
    // Changing the sign keeps lowest terms, so Ratio is not needed for the negated b.
    return a + ExactNumber(b.numerator_.Negated(), b.denominator_);
}

ExactNumber operator*(const ExactNumber& a, const ExactNumber& b) {
    return ExactNumber::Ratio(a.numerator_ * b.numerator_, a.denominator_ * b.denominator_);
}

ExactNumber operator/(const ExactNumber& a, const ExactNumber& b) {
    // b must not be zero. A negative b puts its sign in the denominator, from where Ratio moves
    // it.
    return ExactNumber::Ratio(a.numerator_ * b.denominator_, a.denominator_ * b.numerator_);
}

bool operator==(const ExactNumber& a, const ExactNumber& b) {
    // Both are in lowest terms.
    return a.numerator_ == b.numerator_ && a.denominator_ == b.denominator_;
}

std::strong_ordering operator<=>(const ExactNumber& a, const ExactNumber& b) {
    if (a.denominator_ == b.denominator_) return a.numerator_ <=> b.numerator_;
    // Multiplying crosswise keeps the order because both denominators are positive.
    return a.numerator_ * b.denominator_ <=> b.numerator_ * a.denominator_;
}

std::string ExactNumber::Fixed(int decimals) const {
    // The rounding works on the magnitude, so halves go away from zero: -5/2 without decimals
    // gives (10 + 2) / 4 = 3, hence "-3".
    decimals = std::clamp(decimals, 0, 60);
    // round(|n| × 10^d / den) = floor((2 × |n| × 10^d + den) / (2 × den))
    const BigInteger scaled = numerator_.Magnitude() * BigInteger::PowerOfTen(decimals);
    BigInteger rounded, rest;
    BigInteger::Divide(scaled * BigInteger(2) + denominator_, denominator_ * BigInteger(2), rounded,
                       rest);
    std::string digits = rounded.ToString();
    // Zeros are put in front until one digit stands before the point: 1/20 with two decimals has
    // the digits "5", then "005", then "0.05".
    if (digits.size() <= static_cast<size_t>(decimals)) {
        digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
    }
    if (decimals > 0) digits.insert(digits.size() - static_cast<size_t>(decimals), ".");
    // A negative number that rounds to zero loses its sign: -0.004 with two decimals is "0.00".
    if (Sign() < 0 && !rounded.IsZero()) digits.insert(0, "-");
    return digits;
}

std::string ExactNumber::Plain(int max_decimals) const {
    // The number has a finite decimal form when its denominator divides a power of ten; the
    // power of the denominator's larger factor (2 or 5) is then the decimals it takes.
    BigInteger rest = denominator_, quotient, remainder;
    // 3/40 has 40 = 2^3 × 5, so twos is 3, fives is 1 and three decimals give "0.075". For 1/3 a
    // factor 3 is left in rest, so the text is rounded to max_decimals.
    int twos = 0, fives = 0;
    for (const auto& [factor, count] : {std::pair<int, int*>{2, &twos}, {5, &fives}}) {
        for (;;) {
            BigInteger::Divide(rest, factor, quotient, remainder);
            if (!remainder.IsZero()) break;
            rest = std::move(quotient);
            ++*count;
        }
    }
    const int needed = std::max(twos, fives);
    if (rest == BigInteger(1) && needed <= max_decimals) return Fixed(needed);
    std::string text = Fixed(max_decimals);
    // Without a point the zeros at the end belong to the whole number: "100" must stay as it is.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

double ExactNumber::ToDouble() const {
    // Parts up to 2^53 convert exactly, which leaves the division as the only rounding.
    if (const auto n = numerator_.ToInt64(), d = denominator_.ToInt64(); n && d) {
        return static_cast<double>(*n) / static_cast<double>(*d);
    }
    // Beyond a word: the text, read as the runtime reads a number.
    return ParseClassicNumber(Fixed(17));
}

// Counts the digits as written: "12.50" gives 2, "7." gives 0, and an exponent is not taken into
// account, so "1.5e3" gives 1.
int DecimalsShown(std::string_view text) {
    const std::string_view trimmed = TrimClassicSpace(text);
    const size_t point = trimmed.find('.');
    if (point == std::string_view::npos) return 0;
    size_t end = point + 1;
    while (end < trimmed.size() && trimmed[end] >= '0' && trimmed[end] <= '9') ++end;
    return static_cast<int>(std::min<size_t>(end - point - 1, kMostDecimalsShown));
}

}  // namespace ombrix::inspection
