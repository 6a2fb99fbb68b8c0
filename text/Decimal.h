#ifndef HEATMAP_TEXT_DECIMAL_H
#define HEATMAP_TEXT_DECIMAL_H

// A number of the grammar as the readers parse it, and its conversion to the nearest double.
// Every reader ends in exactDouble, and what that cannot take goes through toDouble, so a
// token gets the same value whichever reader takes it.

#include <cstddef>
#include <cstdint>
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

// The nearest double to the decimal spelt [begin, end) as std::from_chars reads it, or
// nothing when it lies beyond the double range on either side, which from_chars reports alike.
std::optional<double> spelledDouble(const char* begin, const char* end);

// The nearest double to decimal, sign included. spelling [begin, end) is the same number
// without its sign; it is read only when the exact step cannot take the decimal. Returns
// nothing beyond the double range, on either side: the caller knows which.
[[gnu::always_inline]] inline std::optional<double> toDouble(const Decimal& decimal, const char* spellingBegin,
                                                             const char* spellingEnd) {
    double magnitude = 0;
    if (decimal.truncated || !exactDouble(decimal.mantissa, decimal.exponent, magnitude)) {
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
