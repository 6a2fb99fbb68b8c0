#ifndef HEATMAP_TEXT_DECIMAL_H
#define HEATMAP_TEXT_DECIMAL_H

// A number of the grammar as the readers parse it, and its conversion to the nearest double.
// Every reader ends in exactDouble or in toDouble, which tries exactDouble, then
// productDouble, and gives what neither can decide to std::from_chars, so a token gets the
// same value whichever reader takes it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

// The value mantissa * 10^exponent with the sign of negative. When truncated is set, the
// mantissa holds only some of the significant digits, and the decimal's full spelling is
// needed to round it.
struct Decimal {
    std::uint64_t mantissa = 0;
    std::int64_t exponent = 0;
    bool negative = false;
    bool truncated = false;
};

namespace detail {
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace detail

constexpr int kExactPowerOfTen = 22;   // 10^22 is the largest power of ten a double holds exactly
constexpr std::uint64_t kExactMantissa = std::uint64_t(1) << 53;

// mantissa * 10^exponent when that is one correctly rounded multiplication or division of two
// exact doubles, a mantissa of at most 2^53 and a power of ten within 10^22; the one rounding
// then makes it the nearest double. Returns false, with magnitude unchanged, otherwise.
[[gnu::always_inline]] inline bool exactDouble(std::uint64_t mantissa, std::int64_t exponent, double& magnitude) {
    if (mantissa > kExactMantissa || exponent < -kExactPowerOfTen || exponent > kExactPowerOfTen) return false;
    const double exact = static_cast<double>(mantissa);
    magnitude = exponent < 0 ? exact / detail::kPowersOfTen[-exponent] : exact * detail::kPowersOfTen[exponent];
    return true;
}

namespace detail {

// 128 bits of an unsigned number, the more significant half first.
struct Wide {
    std::uint64_t high;
    std::uint64_t low;
};

// The powers of ten that productDouble multiplies by: 10^q for q in [kLeastTabledPower,
// kGreatestTabledPower] as its 128 leading bits (the first of them set), rounded down, so
// that 10^q lies in [bits, bits + 1) * 2^(binaryExponent(q) - 127). Beyond the ends, a
// mantissa of up to 20 digits is far beyond the double range.
constexpr int kLeastTabledPower = -342;
constexpr int kGreatestTabledPower = 308;
struct PowersOfTen {
    Wide leadingBits[kGreatestTabledPower - kLeastTabledPower + 1];
};
extern const PowersOfTen kPowersOfTenWide;

// floor(q * log2(10)), the exponent of 10^q's leading bit, for q in the table's range: 217706
// is log2(10) in 16 fraction bits. Floor division rather than >>, which is not defined to
// round down for a negative number before C++20.
constexpr int binaryExponent(int q) {
    const std::int32_t scaled = 217706 * q;
    return scaled >= 0 ? scaled / 65536 : -((-scaled + 65535) / 65536);
}

inline Wide fullProduct(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else   // by 32-bit halves: each partial product fits in 64 bits, and so does each sum below
    const std::uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32, bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
    return {aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), (middle << 32) | (lowLow & 0xFFFFFFFFu)};
#endif
}

}  // namespace detail

// mantissa * 10^exponent, rounded to the nearest double, from the 128-bit product of the
// mantissa and the leading bits of the power of ten (Eisel and Lemire's way), for a nonzero
// mantissa and a result in the range of normal doubles. The table's bits are rounded down,
// so the product is at most the true value and falls short of it by less than one unit in the
// last place of its 192 bits; the true value's leading 64 bits are known when adding that unit
// could not carry into them. Where it could, or where the bits after the 54 kept ones are all
// zero (the value may lie exactly halfway between two doubles, or just above), this returns
// false and leaves the decimal to a reader of its spelling; so it does for subnormal and
// infinite results. The common case is one 64 by 64 multiplication.
inline bool productDouble(std::uint64_t mantissa, std::int64_t exponent, double& magnitude) {
    if (mantissa == 0 || exponent < detail::kLeastTabledPower || exponent > detail::kGreatestTabledPower) return false;
    const int q = static_cast<int>(exponent);
    const int leadingZeros = __builtin_clzll(mantissa);
    const std::uint64_t normalized = mantissa << leadingZeros;   // its top bit set: the product's top bit is 127 or 126
    const detail::Wide& power = detail::kPowersOfTenWide.leadingBits[q - detail::kLeastTabledPower];
    detail::Wide product = detail::fullProduct(normalized, power.high);
    // Below the 54 bits kept, and one more: 9 bits when the product's top bit is 127.
    constexpr std::uint64_t kBelowKept = 0x1FF;
    if ((product.high & kBelowKept) == kBelowKept && product.low + normalized < normalized) {
        // The low half of the power adds less than normalized to product.low: take it in.
        const detail::Wide lowPart = detail::fullProduct(normalized, power.low);
        const std::uint64_t low = product.low + lowPart.high;
        const std::uint64_t high = product.high + (low < product.low);
        if ((high & kBelowKept) == kBelowKept && low + 1 == 0 && lowPart.low + normalized < normalized) return false;
        product = {high, low};
    }
    const int topBit = static_cast<int>(product.high >> 63);
    std::uint64_t bits = product.high >> (topBit + 9);   // the double's 53 bits, then the one that rounds them
    if (product.low == 0 && (product.high & kBelowKept) == 0 && (bits & 3) == 1) return false;
    bits = (bits + (bits & 1)) >> 1;   // halfway cases are gone: a set rounding bit rounds up
    int biased = detail::binaryExponent(q) + 64 + 1023 - leadingZeros - (1 - topBit);
    if (bits >> 53) {   // rounded up to the next power of two
        bits >>= 1;
        ++biased;
    }
    if (biased <= 0 || biased >= 0x7FF) return false;
    const std::uint64_t pattern = static_cast<std::uint64_t>(biased) << 52 | (bits & ((std::uint64_t(1) << 52) - 1));
    std::memcpy(&magnitude, &pattern, sizeof magnitude);
    return true;
}

// The nearest double to the decimal spelt [begin, end) as std::from_chars reads it, or
// nothing when it lies beyond the double range on either side, which from_chars reports alike.
std::optional<double> spelledDouble(const char* begin, const char* end);

// The nearest double to decimal, sign included. spelling [begin, end) is the same number
// without its sign; it is read only when neither exactDouble nor productDouble takes the decimal. Returns
// nothing beyond the double range, on either side: the caller knows which.
[[gnu::always_inline]] inline std::optional<double> toDouble(const Decimal& decimal, const char* spellingBegin,
                                                             const char* spellingEnd) {
    double magnitude = 0;
    if (decimal.truncated || (!exactDouble(decimal.mantissa, decimal.exponent, magnitude) &&
                              !productDouble(decimal.mantissa, decimal.exponent, magnitude))) {
        const std::optional<double> spelled = spelledDouble(spellingBegin, spellingEnd);
        if (!spelled) return std::nullopt;
        magnitude = *spelled;
    }
    return decimal.negative ? -magnitude : magnitude;
}

// A decimal of any length, built digit by digit by a reader that cannot see the whole token at
// once. The first 19 significant digits accumulate in the mantissa and the rest, up to
// kMaxSignificantDigits, are kept as text; beyond those only whether one was nonzero counts.
class LongDecimal {
public:
    // A decimal that lies exactly halfway between two doubles has at most 767 significant
    // digits, so any beyond this many can change the nearest double only by being zero or not.
    static constexpr int kMaxSignificantDigits = 800;

    // Explicit exponents saturate here: far beyond the double range, and small enough that
    // adding the exponent that a digit count of any stream can give cannot overflow 64 bits.
    static constexpr std::int64_t kExponentLimit = std::int64_t(1) << 60;

    void start(bool negative);
    void addZeros(std::uint64_t count, bool afterPoint);   // what a run of count '0' digits does
    void addDigit(int digit, bool afterPoint);
    void addExponent(std::int64_t exponent) { decimal.exponent += exponent; }   // |exponent| <= kExponentLimit

    // The nearest double, sign included: infinity beyond the double range, zero below it.
    double toDouble();

private:
    static constexpr int kMantissaDigits = 19;   // 10^19 - 1 fits in 64 bits

    Decimal decimal;
    int significant = 0;
    bool sticky = false;   // a nonzero digit beyond the kept ones
    // The significant digits, then a sticky digit and an exponent, as from_chars reads them.
    char text[kMaxSignificantDigits + 32];
};

#endif
