// The decimal of any length: digits that are counted rather than stored, exponents that
// saturate, and the conversion at the edges of the double range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "text/Decimal.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// "0." followed by zeros leading zeros, then the digit 1, then "e" and exponent.
double afterLeadingZeros(std::uint64_t zeros, std::int64_t exponent) {
    LongDecimal decimal;
    decimal.start(false);
    decimal.addZeros(1, false);   // the 0 before the point
    decimal.addZeros(zeros, true);
    decimal.addDigit(1, true);
    decimal.addExponent(exponent);
    return decimal.toDouble();
}

}  // namespace

TEST(LongDecimalTest, LeadingZerosAndExponentCombineWithoutSaturating) {
    // Ten billion zeros after the point, made up again by an exponent of eleven digits: a
    // text of 10 GB, here as counts. The sum must be taken whole, not after either part
    // saturated at some smaller bound.
    EXPECT_EQ(afterLeadingZeros(10000000000ull, 10000000001), 1.0);
    EXPECT_EQ(afterLeadingZeros(10000000000ull, 10000000000), 0.1);
    EXPECT_EQ(afterLeadingZeros(10000000000ull, 10000000310), kInf);
    EXPECT_EQ(afterLeadingZeros(10000000000ull, 9999999000), 0.0);
    // At the saturation bound of explicit exponents, with as many zeros as any stream could hold.
    EXPECT_EQ(afterLeadingZeros(std::uint64_t(1) << 61, LongDecimal::kExponentLimit), 0.0);
    EXPECT_EQ(afterLeadingZeros(0, LongDecimal::kExponentLimit), kInf);
    EXPECT_EQ(afterLeadingZeros(0, -LongDecimal::kExponentLimit), 0.0);
}

TEST(LongDecimalTest, ZerosAfterSignificantDigitsAreDigits) {
    LongDecimal decimal;
    decimal.start(true);
    decimal.addDigit(2, false);
    decimal.addZeros(3, false);   // 2000
    decimal.addDigit(5, true);
    decimal.addZeros(2, true);    // .500
    EXPECT_EQ(decimal.toDouble(), -2000.5);
}

TEST(LongDecimalTest, DigitsBeyondTheKeptOnesStillRound) {
    // 1.000...0001 with 900 zeros: far past the kept digits, and just above 1, which it rounds to.
    LongDecimal decimal;
    decimal.start(false);
    decimal.addDigit(1, false);
    decimal.addZeros(900, true);
    decimal.addDigit(1, true);
    EXPECT_EQ(decimal.toDouble(), 1.0);

    // 1 + 2^-53 exactly is halfway between 1 and the next double and rounds to even (1);
    // any nonzero digit beyond it, however far, rounds up.
    const char* halfway = "00000000000000011102230246251565404236316680908203125";   // 2^-53's digits after the point
    for (const bool farDigit : {false, true}) {
        LongDecimal d;
        d.start(false);
        d.addDigit(1, false);
        for (const char* c = halfway; *c; ++c) d.addDigit(*c - '0', true);
        if (farDigit) {
            d.addZeros(2000, true);
            d.addDigit(1, true);
        }
        EXPECT_EQ(d.toDouble(), farDigit ? 1.0 + std::numeric_limits<double>::epsilon() : 1.0) << farDigit;
    }
}
