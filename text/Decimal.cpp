#include "text/Decimal.h"

#include <charconv>
#include <limits>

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
