#include "input/numbers/Decimal.h"

#include <charconv>
#include <limits>

namespace {

// A natural number of up to 1024 bits in 32-bit limbs, the least significant first: enough
// for 5^308 (716 bits) and for 2^1023, which the negative powers are divided out of.
struct Natural {
    std::uint32_t limbs[32] = {};

    constexpr int bitLength() const {
        int k = 31;
        while (k > 0 && limbs[k] == 0) --k;
        int length = 32 * k;
        for (std::uint32_t limb = limbs[k]; limb != 0; limb >>= 1) ++length;
        return length;
    }
    constexpr std::uint32_t limbAt(int k) const { return k >= 0 && k < 32 ? limbs[k] : 0; }
    // The 32 bits from position up; those below bit 0 read as zeros.
    constexpr std::uint32_t bitsFrom(int position) const {
        const int k = position >= 0 ? position / 32 : -((-position + 31) / 32);
        const std::uint64_t pair = std::uint64_t(limbAt(k + 1)) << 32 | limbAt(k);
        return static_cast<std::uint32_t>(pair >> (position - 32 * k));
    }
    constexpr void multiplyByFive() {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs) {
            const std::uint64_t product = std::uint64_t(limb) * 5 + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
    }
    constexpr void divideByFive() {   // rounding down
        std::uint64_t remainder = 0;
        for (int k = 31; k >= 0; --k) {
            const std::uint64_t dividend = remainder << 32 | limbs[k];
            limbs[k] = static_cast<std::uint32_t>(dividend / 5);
            remainder = dividend % 5;
        }
    }
    // The 128 bits from the leading one down, rounded down, with zeros after the last bit.
    constexpr detail::Wide leadingBits() const {
        const int lowest = bitLength() - 128;
        return {std::uint64_t(bitsFrom(lowest + 96)) << 32 | bitsFrom(lowest + 64),
                std::uint64_t(bitsFrom(lowest + 32)) << 32 | bitsFrom(lowest)};
    }
};

// 10^q = 5^q * 2^q, and 10^-k = 2^-k / 5^k; powers of two only move the leading one, so the
// leading bits are those of 5^q, and of floor(2^1023 / 5^k), which is 1023 - bitLength(5^k)
// >= 228 bits long, more than the 128 taken. Dividing by five k times rounds down once only:
// floor(floor(x / a) / b) == floor(x / (a * b)). Each entry also checks binaryExponent, which
// productDouble takes instead of a second table; a mismatch stops the compilation.
constexpr detail::PowersOfTen powerTable() {
    detail::PowersOfTen table{};
    Natural five;   // 5^q
    five.limbs[0] = 1;
    for (int q = 0; q <= detail::kGreatestTabledPower; ++q) {
        table.leadingBits[q - detail::kLeastTabledPower] = five.leadingBits();
        if (detail::binaryExponent(q) != q + five.bitLength() - 1) throw "binaryExponent is not floor(q * log2(10))";
        five.multiplyByFive();
    }
    Natural quotient;   // floor(2^1023 / 5^k)
    quotient.limbs[31] = std::uint32_t(1) << 31;
    Natural fiveToK;
    fiveToK.limbs[0] = 1;
    for (int k = 1; k <= -detail::kLeastTabledPower; ++k) {
        quotient.divideByFive();
        fiveToK.multiplyByFive();
        table.leadingBits[-k - detail::kLeastTabledPower] = quotient.leadingBits();
        // 5^k is odd, so 2^(L-1) < 5^k < 2^L for its bit length L, and 10^-k lies strictly
        // between 2^(-k-L) and 2^(-k-L+1).
        if (detail::binaryExponent(-k) != -k - fiveToK.bitLength()) throw "binaryExponent is not floor(q * log2(10))";
    }
    return table;
}

constexpr detail::PowersOfTen kComputedPowers = powerTable();   // constexpr: computed while compiling, or not at all

}  // namespace

// A copy of a constant, so initialized before any code runs, and read without a guard.
const detail::PowersOfTen detail::kPowersOfTenWide = kComputedPowers;

std::optional<double> spelledDouble(const char* begin, const char* end) {
    double value = 0;
    const auto parsed = std::from_chars(begin, end, value);
    if (parsed.ec != std::errc()) return std::nullopt;   // from_chars leaves value as it was
    return value;
}

void LongDecimal::start(bool negative) {
    decimal = Decimal{};
    decimal.negative = negative;
    significant = 0;
    sticky = false;
}

void LongDecimal::addZeros(std::uint64_t count, bool afterPoint) {
    if (significant == 0) {   // leading zeros only move the point
        if (afterPoint) decimal.exponent -= static_cast<std::int64_t>(count);
        return;
    }
    for (; count > 0 && significant < kMaxSignificantDigits; --count) addDigit(0, afterPoint);
    if (!afterPoint) decimal.exponent += static_cast<std::int64_t>(count);   // dropped: zeros beyond the kept digits
}

void LongDecimal::addDigit(int digit, bool afterPoint) {
    if (significant == 0 && digit == 0) {   // a leading zero only moves the point
        if (afterPoint) --decimal.exponent;
        return;
    }
    if (significant < kMaxSignificantDigits) {
        if (significant < kMantissaDigits)
            decimal.mantissa = decimal.mantissa * 10 + static_cast<std::uint64_t>(digit);
        else
            text[significant] = static_cast<char>('0' + digit);   // after the mantissa's digits, spelt out later
        ++significant;
        if (afterPoint) --decimal.exponent;
        return;
    }
    sticky |= digit != 0;
    if (!afterPoint) ++decimal.exponent;
}

double LongDecimal::toDouble() {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double signedInfinity = decimal.negative ? -kInfinity : kInfinity;
    const double signedZero = decimal.negative ? -0.0 : 0.0;
    if (significant == 0) return signedZero;
    // The value lies in [10^(magnitude - 1), 10^magnitude). With a magnitude above 309 it is
    // at least 10^309, beyond the largest double (1.8e308); below -325 it is under 10^-326,
    // less than half the smallest subnormal (4.9e-324), and rounds to zero. Deciding these
    // here also keeps the exponent that is spelt out below short.
    const std::int64_t magnitude = decimal.exponent + significant;
    if (magnitude > 309) return signedInfinity;
    if (magnitude < -325) return signedZero;
    decimal.truncated = significant > kMantissaDigits || sticky;

    // Spell the decimal out without sign, point or leading zeros: the mantissa's digits, then
    // the kept ones that are already in place after them.
    char* out = text;
    std::uint64_t mantissa = decimal.mantissa;
    for (int k = (significant < kMantissaDigits ? significant : kMantissaDigits) - 1; k >= 0; --k) {
        out[k] = static_cast<char>('0' + mantissa % 10);
        mantissa /= 10;
    }
    out += significant;
    std::int64_t exponent = decimal.exponent;
    if (sticky) {   // one more nonzero digit keeps the decimal on the right side of every halfway point
        *out++ = '1';
        --exponent;
    }
    *out++ = 'e';
    const auto written = std::to_chars(out, text + sizeof text, exponent);
    if (const std::optional<double> value = ::toDouble(decimal, text, written.ptr)) return *value;
    return magnitude > 0 ? signedInfinity : signedZero;
}
