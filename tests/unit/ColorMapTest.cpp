// ColorMap: the table's exact floats, the running range, and the value-to-entry lookup,
// including the cases single precision cannot place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "colormap/ColorMap.h"
#include "support/Floats.h"
#include "support/NamedCase.h"

namespace {

// An independent spelling of the table's rule: the four-decimal text, read by strtof.
float fourPlaces(int numerator, int denominator) {
    const double exact = static_cast<double>(numerator) / denominator;
    char text[32];
    // Exact fractions k/96 and k/64 never sit closer than 1e-9 to a tie other than a true
    // half, and the true halves (k/64 with an odd k, to five places) are rounded up by + 1e-9.
    std::snprintf(text, sizeof text, "%.4f", exact + 1e-9);
    return std::strtof(text, nullptr);
}

}  // namespace

TEST(ColorMapTest, TableFollowsTheRampsToFourPlaces) {
    const ColorMap map;
    for (int k = 0; k < 256; ++k) {
        SCOPED_TRACE(::testing::Message() << "entry " << k);
        const Color& c = map.entry(k);
        const float red = k < 96 ? fourPlaces(k + 1, 96) : 1.0f;
        const float green = k < 96 ? 0.0f : k < 192 ? fourPlaces(k - 95, 96) : 1.0f;
        const float blue = k < 192 ? 0.0f : fourPlaces(k - 191, 64);
        EXPECT_EQ(c.red, red);
        EXPECT_EQ(c.green, green);
        EXPECT_EQ(c.blue, blue);
    }
}

TEST(ColorMapTest, TellingRowsAreTheNearestFloatsToTheirDecimals) {
    const ColorMap map;
    struct Row { int k; float red, green, blue; };
    const Row rows[] = {
        {0, 0.0104f, 0, 0}, {1, 0.0208f, 0, 0}, {2, 0.0313f, 0, 0}, {47, 0.5f, 0, 0},
        {95, 1, 0, 0},      {96, 1, 0.0104f, 0}, {191, 1, 1, 0},   {192, 1, 1, 0.0156f},
        {193, 1, 1, 0.0313f}, {254, 1, 1, 0.9844f}, {255, 1, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "entry " << row.k);
        EXPECT_EQ(map.entry(row.k).red, row.red);
        EXPECT_EQ(map.entry(row.k).green, row.green);
        EXPECT_EQ(map.entry(row.k).blue, row.blue);
    }
}

TEST(ColorMapTest, FreshRangeIsInvertedExtremes) {
    const ColorMap map;
    EXPECT_EQ(map.getMinValue(), std::numeric_limits<float>::max());
    EXPECT_EQ(map.getMaxValue(), std::numeric_limits<float>::lowest());
}

TEST(ColorMapTest, BoundWidensEachEndIndependently) {
    ColorMap map;
    map.bound(5);
    EXPECT_EQ(map.getMinValue(), 5);
    EXPECT_EQ(map.getMaxValue(), 5);
    map.bound(3);
    EXPECT_EQ(map.getMinValue(), 3);
    EXPECT_EQ(map.getMaxValue(), 5);
    map.bound(7);
    EXPECT_EQ(map.getMaxValue(), 7);
    map.bound(kNaN);
    EXPECT_EQ(map.getMinValue(), 3);
    EXPECT_EQ(map.getMaxValue(), 7);
    map.bound(kInf);   // moves only its own end
    EXPECT_EQ(map.getMinValue(), 3);
    EXPECT_EQ(map.getMaxValue(), kInf);
}

TEST(ColorMapTest, RangeDoesNotDependOnOrder) {
    const float sequences[][3] = {{1, 2, 3}, {3, 2, 1}, {-5, -2, -9}};
    const float expected[][2] = {{1, 3}, {1, 3}, {-9, -2}};
    for (int s = 0; s < 3; ++s) {
        ColorMap map;
        for (float v : sequences[s]) map.bound(v);
        EXPECT_EQ(map.getMinValue(), expected[s][0]);
        EXPECT_EQ(map.getMaxValue(), expected[s][1]);
    }
}

TEST(ColorMapTest, BoundAllEndsWhereBoundOnEachValueEnds) {
    // Rows of every length around the four-value steps, drawn from a few values so that zeros
    // of both signs, infinities and the largest floats meet often, in every order; some rows
    // also hold a NaN. Both ranges must agree bit for bit, -0 apart from +0.
    const float pool[] = {0.0f, -0.0f, 1.5f, -2.25f, kInf, -kInf, std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(), 1e-45f, -1e-45f, 7.0f};
    std::mt19937 random(4);
    for (int trial = 0; trial < 20000; ++trial) {
        const std::size_t count = static_cast<std::size_t>(trial % 23);
        std::vector<float> row(count);
        const unsigned kinds = 2 + random() % 10;   // how many of the pool's values this row uses
        for (float& v : row) v = pool[random() % kinds];
        if (count > 0 && trial % 7 == 0) row[random() % count] = kNaN;
        ColorMap one, all;
        if (trial % 3 == 0) {   // a range that already holds something
            one.bound(pool[trial % 11]);
            all.bound(pool[trial % 11]);
        }
        for (float v : row) one.bound(v);
        all.boundAll(row.data(), count);
        ASSERT_TRUE(sameFloat(all.getMinValue(), one.getMinValue()) && sameFloat(all.getMaxValue(), one.getMaxValue()))
            << "trial " << trial << ": " << floatText(all.getMinValue()) << ".." << floatText(all.getMaxValue())
            << " instead of " << floatText(one.getMinValue()) << ".." << floatText(one.getMaxValue());
    }
}

struct LookupCase : NamedCase {
    float min, max;   // bound() is called with these two
    float value;
    int index;
};

const LookupCase kLookupCases[] = {
    {"RangeStart", 0, 1, 0, 0},
    {"RangeEnd", 0, 1, 1, 255},
    {"Middle", 0, 1, 0.5f, 127},
    {"TenthsOfTen", 0, 10, 5, 127},
    {"TopOfTen", 0, 10, 10, 255},
    {"JustBelowTop", 0, 1, 0.99999994f, 254},
    {"NegativeRange", -9, -2, -2, 255},
    // Empty range, as for a 1 x 1 matrix: 0 / 0 in single precision.
    {"EmptyRange", 4, 4, 4, 0},
    // A range wider than the largest float: single precision overflows, double spreads it.
    {"WideRangeBottom", -2e38f, 2e38f, -2e38f, 0},
    {"WideRangeMiddle", -2e38f, 2e38f, 0, 127},
    {"WideRangeTop", -2e38f, 2e38f, 2e38f, 255},
    {"WideRangeNearTop", -3e38f, 3e38f, 2.9e38f, 250},
    // Infinite ends: the infinities take the ends, everything between takes entry 0.
    {"PlusInfinityAtTop", 0, kInf, kInf, 255},
    {"FiniteBelowInfiniteTop", 0, kInf, 5, 0},
    {"MinusInfinityAtBottom", -kInf, 0, -kInf, 0},
    {"TopOfRangeFromMinusInfinity", -kInf, 0, 0, 255},
    {"FiniteInsideInfiniteRange", -kInf, kInf, 1, 0},
    // Values that did not go through bound() still stay inside the table.
    {"AboveTheRange", 0, 1, 2, 255},
    {"BelowTheRange", 0, 1, -2, 0},
    {"SlightlyBelowTruncatesToZero", 0, 1, -0.001f, 0},
    {"NaN", 0, 1, kNaN, 0},
};

class ColorLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ColorLookup, PicksTheEntry) {
    const LookupCase& c = GetParam();
    ColorMap map;
    map.bound(c.min);
    map.bound(c.max);
    EXPECT_EQ(map.indexOf(c.value), c.index);
    const Color color = map.getColor(c.value);
    EXPECT_EQ(color.red, map.entry(c.index).red);
    EXPECT_EQ(color.green, map.entry(c.index).green);
    EXPECT_EQ(color.blue, map.entry(c.index).blue);
}

INSTANTIATE_TEST_SUITE_P(Values, ColorLookup, ::testing::ValuesIn(kLookupCases), CaseName());

TEST(ColorMapTest, EveryValueOfASteppedRangeGetsItsSinglePrecisionIndex) {
    // An independent restatement of the four float steps, over a range with awkward ends.
    ColorMap map;
    const float lo = -3.7f, hi = 12.9f;
    map.bound(lo);
    map.bound(hi);
    for (int k = 0; k <= 10000; ++k) {
        const float v = lo + (hi - lo) * static_cast<float>(k) / 10000.0f;
        if (v > hi) continue;
        volatile float d = v - lo;
        volatile float r = hi - lo;
        volatile float q = d / r;
        volatile float s = q * 255.0f;
        ASSERT_EQ(map.indexOf(v), static_cast<int>(s)) << "value " << v;
    }
}
