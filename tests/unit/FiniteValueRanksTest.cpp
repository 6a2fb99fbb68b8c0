// FiniteValueRanks and the clip rule: exact ranks of the finite values against std::nth_element,
// the ends of a clipped scale at the edges, and the rank arithmetic at counts up to 2^64.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "colormap/FiniteValueRanks.h"
#include "support/Floats.h"
#include "support/NamedCase.h"

namespace {

constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kMinNormal = std::numeric_limits<float>::min();
constexpr float kMinSubnormal = std::numeric_limits<float>::denorm_min();

float fromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The order the ranks follow: the values' order, with -0 just below +0.
bool ranksBelow(float a, float b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); }

// The reference: the finite values of a matrix, and the one at a rank by std::nth_element.
std::vector<float> finiteValues(const Matrix<float>& values) {
    std::vector<float> finite;
    for (int i = 0; i < values.getRows(); ++i)
        for (int j = 0; j < values.getColumns(); ++j)
            if (std::isfinite(values.get(i, j))) finite.push_back(values.get(i, j));
    return finite;
}

float nthElement(std::vector<float> finite, std::uint64_t rank) {
    const auto nth = finite.begin() + static_cast<std::ptrdiff_t>(rank);
    std::nth_element(finite.begin(), nth, finite.end(), ranksBelow);
    return *nth;
}

// How a random matrix draws its values, in parts per 100: the rest are uniform in -100..100.
struct Mix {
    int ties;         // from a pool of a few values, zeros of both signs among them
    int nonFinite;    // NaNs (of both signs, several payloads) and infinities
    int subnormals;   // of both signs
    int sameBucket;   // in [1, 1 + 2^-7), where every key has the same high half
    int anyBits;      // any 32 bits: every exponent, and NaNs and infinities now and then
};

float drawValue(std::mt19937_64& random, const Mix& mix) {
    static const float pool[] = {-0.0f, 0.0f, 1.5f, -3.25f, 1e-30f, kMinSubnormal, -kMax, 7.0f};
    static const float nonFinite[] = {kNaN, -kNaN, fromBits(0x7F800001u), fromBits(0xFFC00123u), kInf, -kInf};
    const int part = static_cast<int>(random() % 100);
    int below = mix.ties;   // each kind takes the parts from the previous kind's end to its own
    if (part < below) return pool[random() % (sizeof pool / sizeof pool[0])];
    if (part < (below += mix.nonFinite)) return nonFinite[random() % (sizeof nonFinite / sizeof nonFinite[0])];
    if (part < (below += mix.subnormals))
        return fromBits(static_cast<std::uint32_t>(random() % 0x7FFFFFu + 1) | (random() % 2 ? 0x80000000u : 0u));
    if (part < (below += mix.sameBucket)) return fromBits(0x3F800000u | static_cast<std::uint32_t>(random() % 0x10000u));
    if (part < below + mix.anyBits) return fromBits(static_cast<std::uint32_t>(random()));
    return std::uniform_real_distribution<float>(-100.0f, 100.0f)(random);
}

struct RandomCase : NamedCase {
    int rows, columns;
    Mix mix;
};

const RandomCase kRandomCases[] = {
    {"OneCell", 1, 1, {20, 20, 20, 20, 20}},
    {"OneRow", 1, 500, {10, 10, 10, 10, 10}},
    {"OneColumn", 500, 1, {10, 10, 10, 10, 10}},
    {"MostlyTies", 17, 23, {90, 5, 0, 5, 0}},
    {"MostlyMissing", 19, 21, {5, 80, 5, 5, 5}},
    {"ZerosAndSubnormals", 20, 20, {30, 5, 60, 0, 5}},
    {"ManyInOneBucket", 30, 30, {5, 5, 5, 80, 5}},
    {"AnyBits", 25, 16, {0, 0, 0, 0, 100}},
    {"Large", 200, 300, {15, 10, 10, 15, 20}},
};

class RandomMatrix : public ::testing::TestWithParam<RandomCase> {
protected:
    void SetUp() override {
        std::mt19937_64 random(2026 + static_cast<unsigned>(GetParam().rows * 1000 + GetParam().columns));
        for (int i = 0; i < values.getRows(); ++i)
            for (int j = 0; j < values.getColumns(); ++j) values.get(i, j) = drawValue(random, GetParam().mix);
        finite = finiteValues(values);
    }

    // Every rank of a small matrix; the ends, the middle and a spread of others of a large one.
    std::vector<std::uint64_t> ranksToCheck() const {
        const std::uint64_t n = finite.size();
        std::vector<std::uint64_t> ranks;
        if (n <= 600) {
            for (std::uint64_t r = 0; r < n; ++r) ranks.push_back(r);
        } else {
            for (std::uint64_t r : {std::uint64_t{0}, std::uint64_t{1}, n / 2, n - 2, n - 1}) ranks.push_back(r);
            for (std::uint64_t k = 1; k < 40; ++k) ranks.push_back(n * k / 40);
        }
        return ranks;
    }

    Matrix<float> values{GetParam().rows, GetParam().columns};
    std::vector<float> finite;
};

TEST_P(RandomMatrix, RanksAreThoseOfNthElement) {
    const FiniteValueRanks ranks(values);
    ASSERT_EQ(ranks.count(), finite.size());
    for (std::uint64_t rank : ranksToCheck()) {
        SCOPED_TRACE(::testing::Message() << "rank " << rank << " of " << finite.size());
        const float expected = nthElement(finite, rank);
        EXPECT_PRED2(sameFloat, ranks.atRank(rank), expected) << floatText(ranks.atRank(rank)) << " against "
                                                               << floatText(expected);
    }
}

TEST_P(RandomMatrix, TwoRanksInOnePassAreEachRank) {
    const FiniteValueRanks ranks(values);
    const std::uint64_t n = ranks.count();
    ASSERT_GT(n, 0u);
    std::mt19937_64 random(7);
    // Both orders, a rank with itself, and ranks in the same bucket and in different ones.
    for (int k = 0; k < 30; ++k) {
        const std::uint64_t first = random() % n;
        const std::uint64_t second = k % 3 == 0 ? first : random() % n;
        SCOPED_TRACE(::testing::Message() << "ranks " << first << " and " << second << " of " << n);
        const std::pair<float, float> both = ranks.atRanks(first, second);
        EXPECT_TRUE(sameFloat(both.first, nthElement(finite, first))) << floatText(both.first);
        EXPECT_TRUE(sameFloat(both.second, nthElement(finite, second))) << floatText(both.second);
    }
}

TEST_P(RandomMatrix, ClippedEndsAreTheValuesAtTheClippedRanks) {
    for (double percent : {0.0, 2.0, 2.5, 25.0, 49.99, 50.0}) {
        SCOPED_TRACE(::testing::Message() << "percent " << percent);
        const std::optional<std::pair<float, float>> ends = clippedEnds(values, percent);
        ASSERT_TRUE(ends.has_value());
        const ClipRanks clip = clippedRanks(finite.size(), percent);
        EXPECT_TRUE(sameFloat(ends->first, nthElement(finite, clip.low))) << floatText(ends->first);
        EXPECT_TRUE(sameFloat(ends->second, nthElement(finite, clip.high))) << floatText(ends->second);
    }
}

INSTANTIATE_TEST_SUITE_P(Mixes, RandomMatrix, ::testing::ValuesIn(kRandomCases), CaseName());

// Fills values row by row from cells, which holds one value for each.
void fill(Matrix<float>& values, const std::vector<float>& cells) {
    std::size_t k = 0;
    for (int i = 0; i < values.getRows(); ++i)
        for (int j = 0; j < values.getColumns(); ++j) values.get(i, j) = cells.at(k++);
}

TEST(ClippedEndsTest, EdgeCases) {
    struct Case {
        const char* name;
        int rows, columns;
        std::vector<float> cells;
        double percent;
        std::optional<std::pair<float, float>> ends;
    };
    const Case cases[] = {
        {"one finite value among missing ones", 2, 3, {kNaN, kNaN, 4.5f, kInf, -kInf, -kNaN}, 2, {{4.5f, 4.5f}}},
        {"no finite value", 2, 2, {kNaN, kInf, -kInf, -kNaN}, 2, std::nullopt},
        {"no cells", 0, 0, {}, 0, std::nullopt},
        {"rows of no columns", 3, 0, {}, 0, std::nullopt},
        {"columns of no rows", 0, 3, {}, 0, std::nullopt},
        {"all equal", 3, 3, {7, 7, 7, 7, 7, 7, 7, 7, 7}, 25, {{7.0f, 7.0f}}},
        {"percent 0 is the finite range", 2, 3, {3, -2, kNaN, kInf, 8, 0.5f}, 0, {{-2.0f, 8.0f}}},
        {"percent 50 of an even count", 1, 4, {4, 1, 3, 2}, 50, {{2.0f, 3.0f}}},
        {"percent 100 crosses the ends", 1, 3, {5, 1, 3}, 100, {{5.0f, 1.0f}}},
        {"the float range's ends", 1, 3, {kMax, -kMax, -kInf}, 0, {{-kMax, kMax}}},
        {"subnormals", 1, 4, {kMinSubnormal, kMinNormal, -kMinSubnormal, 0}, 0, {{-kMinSubnormal, kMinNormal}}},
        {"negative zeros only", 1, 3, {-0.0f, kNaN, -0.0f}, 10, {{-0.0f, -0.0f}}},
        {"zeros of both signs: -0 ranks first", 2, 2, {0.0f, -0.0f, 0.0f, -0.0f}, 0, {{-0.0f, 0.0f}}},
        {"a zero of each sign at the middle", 1, 4, {0.0f, 5, -0.0f, -5}, 50, {{-0.0f, 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix<float> values(c.rows, c.columns);
        fill(values, c.cells);
        const std::optional<std::pair<float, float>> ends = clippedEnds(values, c.percent);
        ASSERT_EQ(ends.has_value(), c.ends.has_value());
        if (!ends) continue;
        EXPECT_TRUE(sameFloat(ends->first, c.ends->first)) << floatText(ends->first);
        EXPECT_TRUE(sameFloat(ends->second, c.ends->second)) << floatText(ends->second);
    }
}

TEST(ClippedRanksTest, FollowNumpysFloat64Steps) {
    // The expected ranks are numpy's own (its 'lower' and 'higher' index rules, run on each
    // count and percent), where they lie inside the values; the rest are the last index.
    constexpr std::uint64_t k2to53 = std::uint64_t{1} << 53;
    constexpr std::uint64_t k2to62 = std::uint64_t{1} << 62;
    struct Case {
        const char* name;
        std::uint64_t count;
        double percent;
        std::uint64_t low, high;
    };
    const Case cases[] = {
        {"one value", 1, 2, 0, 0},
        {"percent 0", 1000, 0, 0, 999},
        {"median of an odd count", 5, 50, 2, 2},
        {"median of an even count", 4, 50, 1, 2},
        {"percent 100", 10, 100, 9, 0},
        {"0.7 / 100 rounds down", 1001, 0.7, 6, 993},
        {"(100 - 45) / 100 rounds up", 101, 45, 45, 56},
        {"a third", 3, 33.333333333333336, 0, 2},
        // 2^53 + 1 values before the last: the nearest double is 2^53, and numpy's top index too.
        {"count - 1 rounds down", k2to53 + 2, 0, 0, k2to53},
        {"count - 1 is a double", k2to53 + 3, 0, 0, k2to53 + 2},
        {"beyond 2^53", k2to53 + 2, 2.5, 225179981368524u, 8782019273372467u},
        // 2^62 - 1 rounds up to 2^62, one past the last index: numpy would fail there.
        {"count - 1 rounds up past the last", k2to62, 0, 0, k2to62 - 1},
        {"2^62 at 2.5", k2to62, 2.5, 115292150460684704u, 4496393867966703104u},
        {"2^62 at 49.99", k2to62, 49.99, 2305381840611851264u, 2306304177815536640u},
        {"2^62 - 5 at 2", k2to62 - 5, 2, 92233720368547760u, 4519452298058840064u},
        {"the largest count", std::numeric_limits<std::uint64_t>::max(), 0, 0,
         std::numeric_limits<std::uint64_t>::max() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipRanks clip = clippedRanks(c.count, c.percent);
        EXPECT_EQ(clip.low, c.low);
        EXPECT_EQ(clip.high, c.high);
    }
}

TEST(ClippedRanksTest, RefuseWhatHasNoRanks) {
    const Matrix<float> one(1, 1, 1.0f);
    for (double percent : {-1.0, -1e-300, 100.5, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(::testing::Message() << "percent " << percent);
        EXPECT_THROW(clippedRanks(10, percent), std::invalid_argument);
        EXPECT_THROW(clippedEnds(one, percent), std::invalid_argument);
    }
    EXPECT_THROW(clippedRanks(0, 2), std::invalid_argument);
}

TEST(FiniteValueRanksTest, RanksBeyondTheFiniteValuesAreRefused) {
    Matrix<float> values(2, 2);
    fill(values, {1, kNaN, kInf, 2});
    const FiniteValueRanks ranks(values);
    ASSERT_EQ(ranks.count(), 2u);
    EXPECT_THROW(ranks.atRank(2), std::out_of_range);
    EXPECT_THROW(ranks.atRanks(0, 2), std::out_of_range);
    const Matrix<float> none(4, 0);
    EXPECT_THROW(FiniteValueRanks(none).atRank(0), std::out_of_range);
}

TEST(FiniteValueRanksTest, KeysFollowTheValuesAcrossEveryBoundary) {
    // Neighbours on both sides of the sign, of zero, of the subnormals and of the range's ends.
    const float ascending[] = {
        -kMax, std::nextafter(-kMax, 0.0f), -1.0f, -kMinNormal, std::nextafter(-kMinNormal, 0.0f),
        -kMinSubnormal, -0.0f, 0.0f, kMinSubnormal, std::nextafter(kMinNormal, 0.0f), kMinNormal,
        1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(kMax, 0.0f), kMax,
    };
    for (std::size_t k = 0; k < sizeof ascending / sizeof ascending[0]; ++k) {
        const float value = ascending[k];
        SCOPED_TRACE(floatText(value));
        const std::uint32_t key = FiniteValueRanks::keyOf(value);
        EXPECT_TRUE(sameFloat(FiniteValueRanks::valueOfKey(key), value));
        EXPECT_GE(key >> 16, FiniteValueRanks::kFirstFiniteHigh);
        EXPECT_LE(key >> 16, FiniteValueRanks::kLastFiniteHigh);
        if (k > 0) {
            EXPECT_GT(key, FiniteValueRanks::keyOf(ascending[k - 1]));
        }
    }
    // No key falls between the two zeros' or between a zero's and the nearest subnormal's.
    EXPECT_EQ(FiniteValueRanks::keyOf(-kMinSubnormal) + 1, FiniteValueRanks::keyOf(-0.0f));
    EXPECT_EQ(FiniteValueRanks::keyOf(-0.0f) + 1, FiniteValueRanks::keyOf(0.0f));
    EXPECT_EQ(FiniteValueRanks::keyOf(0.0f) + 1, FiniteValueRanks::keyOf(kMinSubnormal));
    for (float outside : {kInf, -kInf, kNaN, -kNaN, fromBits(0x7F800001u), fromBits(0xFFFFFFFFu)}) {
        SCOPED_TRACE(floatText(outside));
        const std::uint32_t high = FiniteValueRanks::keyOf(outside) >> 16;
        EXPECT_TRUE(high < FiniteValueRanks::kFirstFiniteHigh || high > FiniteValueRanks::kLastFiniteHigh);
    }
}

TEST(FiniteValueRanksTest, PassesOverBandsAddUpToAPassOverAllRows) {
    Matrix<float> values(37, 11);
    std::mt19937_64 random(11);
    for (int i = 0; i < 37; ++i)
        for (int j = 0; j < 11; ++j) values.get(i, j) = drawValue(random, {20, 10, 10, 40, 10});
    const std::uint32_t bucket = FiniteValueRanks::keyOf(1.0f) >> 16;   // where sameBucket's values go
    using Counts = FiniteValueRanks::HalfCounts;
    Counts wholeHigh, wholeLow, unused;
    FiniteValueRanks::countHighHalves(values, 0, 37, wholeHigh);
    FiniteValueRanks::countLowHalves(values, 0, 37, bucket, wholeLow, FiniteValueRanks::kNoBucket, unused);
    ASSERT_GT(wholeHigh.ofHalf[bucket], 0u);
    struct Band { int firstRow, endRow; };
    Counts bandsHigh, bandsLow;
    for (const Band band : {Band{0, 5}, Band{5, 5}, Band{5, 36}, Band{36, 37}}) {   // an empty band, a one-row band
        Counts high, low;
        FiniteValueRanks::countHighHalves(values, band.firstRow, band.endRow, high);
        FiniteValueRanks::countLowHalves(values, band.firstRow, band.endRow, bucket, low, FiniteValueRanks::kNoBucket,
                                         unused);
        bandsHigh += high;
        bandsLow += low;
    }
    EXPECT_TRUE(bandsHigh.ofHalf == wholeHigh.ofHalf);
    EXPECT_TRUE(bandsLow.ofHalf == wholeLow.ofHalf);
    EXPECT_EQ(std::count(unused.ofHalf.begin(), unused.ofHalf.end(), 0u), FiniteValueRanks::kHalves);
}

}  // namespace
