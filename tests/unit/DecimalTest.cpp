// The decimal of any length: digits that are counted rather than stored, exponents that
// saturate, and the conversion at the edges of the double range; and the conversion of up to
// 19 digits by one product with a power of ten, against std::from_chars.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "input/numbers/Decimal.h"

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

namespace {

// mantissa * 10^exponent as std::from_chars rounds its spelling: the value every reader gave
// before productDouble, which must give the same bits whenever it decides.
std::optional<double> spelled(std::uint64_t mantissa, int exponent) {
    char text[48];
    const int length = std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(mantissa), exponent);
    double value = 0;
    if (std::from_chars(text, text + length, value).ec != std::errc()) return std::nullopt;
    return value;
}

std::string shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// productDouble on many decimals against spelled: how many it decided and how many of those
// differed, with the first that did.
class ProductAgainstSpelling {
public:
    void check(std::uint64_t mantissa, int exponent) {
        double fast = -1;
        ++tried;
        if (!productDouble(mantissa, exponent, fast)) return;
        ++decided;
        const std::optional<double> reference = spelled(mantissa, exponent);
        if (reference && bitsOf(fast) == bitsOf(*reference)) return;
        if (wrong++ == 0)
            firstWrong = std::to_string(mantissa) + "e" + std::to_string(exponent) + ": " + shown(fast) +
                         (reference ? ", spelled " + shown(*reference) : ", spelled beyond the range");
    }

    long tried = 0;
    long decided = 0;
    long wrong = 0;
    std::string firstWrong;
};

// A mantissa of exactly digits digits, uniform among them.
std::uint64_t withDigits(std::mt19937_64& random, int digits) {
    std::uint64_t low = 1;
    for (int k = 1; k < digits; ++k) low *= 10;
    const std::uint64_t high = digits == 19 ? 9999999999999999999ull : low * 10 - 1;
    return std::uniform_int_distribution<std::uint64_t>(low, high)(random);
}

const std::uint64_t kMaxMantissa = 9999999999999999999ull;   // 19 digits

}  // namespace

TEST(ProductDoubleTest, RandomDecimalsAgreeWithFromChars) {
    // Every digit count from 1 to 19 and every exponent from well below the subnormals to
    // well beyond the largest double; the table's edges (-342 and 308) are inside.
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int> digitCount(1, 19);
    std::uniform_int_distribution<int> exponent(-360, 320);
    ProductAgainstSpelling all;
    // Those whose value is a normal double and that exactDouble, which toDouble tries first,
    // does not take: there productDouble should decide all but the decimals exactly halfway
    // between two doubles (such as 1e23 or 4706632103858336.5), about one in 10^4 of these.
    ProductAgainstSpelling normal;
    for (int k = 0; k < 4000000; ++k) {
        const std::uint64_t mantissa = withDigits(random, digitCount(random));
        const int q = exponent(random);
        all.check(mantissa, q);
        const std::optional<double> reference = spelled(mantissa, q);
        double exact = 0;
        if (reference && std::isnormal(*reference) && *reference < std::numeric_limits<double>::max() &&
            !exactDouble(mantissa, q, exact))
            normal.check(mantissa, q);
    }
    EXPECT_EQ(all.wrong, 0) << all.firstWrong;
    // Giving up on many would be exact too, but as slow as from_chars.
    EXPECT_GT(normal.decided, normal.tried - normal.tried / 1000) << normal.decided << " of " << normal.tried;
}

TEST(ProductDoubleTest, HalfwayDecimalsAndTheirNeighbours) {
    // n * 2^j for an odd n of 54 bits lies exactly halfway between two doubles. As a decimal
    // w * 10^q of at most 19 digits: for q >= 0, 10^q = 2^q * 5^q, so 5^q divides n, and
    // w = (n / 5^q) * 2^s, the value n * 2^(s + q); for q = -p < 0, w = n * 5^p * 2^s, the
    // value n * 2^(s - p), which 19 digits allow for p <= 4. A halfway decimal rounds to the
    // even neighbour; one unit of the last digit below or above is no longer halfway and
    // rounds to the nearer one, whichever that is.
    std::mt19937_64 random(5);
    ProductAgainstSpelling halfway;
    ProductAgainstSpelling beside;
    const std::uint64_t twoTo53 = std::uint64_t(1) << 53;
    const auto checkScaled = [&](std::uint64_t base, int q) {
        for (std::uint64_t w = base; w <= kMaxMantissa; w <<= 1) {
            halfway.check(w, q);
            beside.check(w - 1, q);
            if (w < kMaxMantissa) beside.check(w + 1, q);
            if (w <= kMaxMantissa / 10) halfway.check(w * 10, q - 1);   // the same value, one more digit
            if (w > kMaxMantissa / 2) break;   // doubled, it would wrap
        }
    };
    for (int round = 0; round < 1000; ++round) {
        std::uint64_t fiveToQ = 1;
        for (int q = 0; q <= 23; ++q, fiveToQ *= 5) {
            const std::uint64_t least = (twoTo53 + fiveToQ - 1) / fiveToQ, most = (2 * twoTo53 - 1) / fiveToQ;
            std::uint64_t r = std::uniform_int_distribution<std::uint64_t>(least, most)(random) | 1;
            if (r > most) r -= 2;
            if (r < least) continue;   // no odd multiple of 5^q in range
            checkScaled(r, q);
        }
        std::uint64_t fiveToP = 5;
        for (int p = 1; p <= 4; ++p, fiveToP *= 5) {
            const std::uint64_t n = std::uniform_int_distribution<std::uint64_t>(twoTo53, 2 * twoTo53 - 1)(random) | 1;
            checkScaled(n * fiveToP, -p);
        }
    }
    EXPECT_GT(halfway.tried, 1000000);
    EXPECT_EQ(halfway.wrong, 0) << halfway.firstWrong;
    EXPECT_EQ(beside.wrong, 0) << beside.firstWrong;
    EXPECT_GT(beside.decided, beside.tried - beside.tried / 100) << beside.decided << " of " << beside.tried;
}

TEST(ProductDoubleTest, EdgesOfTheNormalRange) {
    // Decided or not, never a value other than from_chars's: the largest double and the
    // decimals that round to it or beyond, the least normal double and those just below it
    // (subnormal, which productDouble leaves to from_chars), and the table's ends.
    const struct {
        std::uint64_t mantissa;
        int exponent;
    } cases[] = {
        {17976931348623157ull, 292},   {17976931348623158ull, 292},   {17976931348623159ull, 292},
        {1797693134862315807ull, 290}, {1797693134862315808ull, 290}, {9999999999999999999ull, 288},
        {22250738585072014ull, -324},  {22250738585072013ull, -324},  {22250738585072011ull, -324},
        {2225073858507201136ull, -326}, {1, -308},                    {1, -307},
        {1, 308},                      {1, -342},                     {kMaxMantissa, -342},
        {1, -343},                     {1, 309},                      {kMaxMantissa, 308},
        {9007199254740993ull, 0},      {9007199254740995ull, 0},      {kMaxMantissa, 0},
    };
    ProductAgainstSpelling edges;
    for (const auto& c : cases) edges.check(c.mantissa, c.exponent);
    EXPECT_EQ(edges.wrong, 0) << edges.firstWrong;
    double value = 0;
    EXPECT_FALSE(productDouble(17976931348623159ull, 292, value));   // beyond the largest double
    EXPECT_FALSE(productDouble(1, 309, value));
    EXPECT_FALSE(productDouble(22250738585072011ull, -324, value));   // subnormal
    EXPECT_TRUE(productDouble(17976931348623157ull, 292, value));
    EXPECT_EQ(value, std::numeric_limits<double>::max());
    EXPECT_TRUE(productDouble(22250738585072014ull, -324, value));
    EXPECT_EQ(value, std::numeric_limits<double>::min());
}
