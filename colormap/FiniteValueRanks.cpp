#include "colormap/FiniteValueRanks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__) && !defined(HEATMAP_PORTABLE)
#include <emmintrin.h>
#endif

FiniteValueRanks::HalfCounts& FiniteValueRanks::HalfCounts::operator+=(const HalfCounts& other) {
    for (std::uint32_t half = 0; half < kHalves; ++half) ofHalf[half] += other.ofHalf[half];
    return *this;
}

FiniteValueRanks::FiniteValueRanks(const Matrix<float>& values)
    : FiniteValueRanks(BandPass([&values](const BandVisit& visit) { visit(values); })) {}

FiniteValueRanks::FiniteValueRanks(BandPass bands) : pass(std::move(bands)) {
    pass([this](const Matrix<float>& band) { countHighHalves(band, 0, band.getRows(), highCounts); });
    for (std::uint32_t half = kFirstFiniteHigh; half <= kLastFiniteHigh; ++half) finiteCount += highCounts.ofHalf[half];
}

void FiniteValueRanks::countHighHalves(const Matrix<float>& values, int firstRow, int endRow, HalfCounts& counts) {
    // row() needs a column to point at; a matrix without one has no values to count.
    if (values.getColumns() <= 0) return;
    const std::size_t columns = static_cast<std::size_t>(values.getColumns());
    // Counted first in 32 bits: half the cache that 64-bit counts would take, which shows when
    // the values spread over tens of thousands of buckets. Added to counts before any can wrap.
    constexpr std::uint64_t kMaxBeforeAdding = 0xFFFFFFFFu;
    std::vector<std::uint32_t> narrow(kHalves, 0);
    std::uint64_t sinceAdding = 0;
    const auto addNarrow = [&] {
        for (std::uint32_t half = 0; half < kHalves; ++half) counts.ofHalf[half] += narrow[half];
        std::fill(narrow.begin(), narrow.end(), 0u);
        sinceAdding = 0;
    };
    for (int i = firstRow; i < endRow; ++i) {
        if (sinceAdding + columns > kMaxBeforeAdding) addNarrow();   // a row has fewer than 2^31 values
        const float* row = values.row(i);
        std::uint32_t* const ofHalf = narrow.data();
        for (std::size_t j = 0; j < columns; ++j) ++ofHalf[keyOf(row[j]) >> 16];
        sinceAdding += columns;
    }
    addNarrow();
}

namespace {

// The second pass goes through a row in chunks of this many values, one bit of a mask each.
constexpr std::size_t kChunk = 64;

// Bit k set where the key of values[k], k < count <= kChunk, has first or second as its high
// half. No branch depends on a value: the values of a bucket that holds a good share of all of
// them (a matrix of a few integers) alternate with the others too irregularly for a predictor.
std::uint64_t inBucketsMask(const float* values, std::size_t count, std::uint32_t first, std::uint32_t second) {
    std::uint64_t mask = 0;
    std::size_t k = 0;
#if defined(__SSE2__) && !defined(HEATMAP_PORTABLE)
    // keyOf four values at a time: a negative value's bits all flip, a positive one's sign bit.
    const __m128i signBit = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i firstHigh = _mm_set1_epi32(static_cast<int>(first));
    const __m128i secondHigh = _mm_set1_epi32(static_cast<int>(second));
    for (; k + 4 <= count; k += 4) {
        const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k));
        const __m128i key = _mm_xor_si128(bits, _mm_or_si128(_mm_srai_epi32(bits, 31), signBit));
        const __m128i high = _mm_srli_epi32(key, 16);
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi32(high, firstHigh), _mm_cmpeq_epi32(high, secondHigh));
        mask |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(hit))) << k;
    }
#endif
    for (; k < count; ++k) {
        const std::uint32_t high = FiniteValueRanks::keyOf(values[k]) >> 16;
        mask |= static_cast<std::uint64_t>((high == first) | (high == second)) << k;
    }
    return mask;
}

}  // namespace

void FiniteValueRanks::countLowHalves(const Matrix<float>& values, int firstRow, int endRow, std::uint32_t firstHigh,
                                      HalfCounts& firstCounts, std::uint32_t secondHigh, HalfCounts& secondCounts) {
    if (values.getColumns() <= 0) return;
    const std::size_t columns = static_cast<std::size_t>(values.getColumns());
    std::uint64_t* const countsOf[2] = {secondCounts.ofHalf.data(), firstCounts.ofHalf.data()};
    for (int i = firstRow; i < endRow; ++i) {
        const float* row = values.row(i);
        for (std::size_t j = 0; j < columns; j += kChunk) {
            const float* chunk = row + j;
            std::uint64_t mask = inBucketsMask(chunk, columns - j < kChunk ? columns - j : kChunk, firstHigh, secondHigh);
            // Only the values in a bucket are visited (in nearly every chunk there is none),
            // each counted once, in firstCounts when both buckets are its own.
            for (; mask != 0; mask &= mask - 1) {
                const std::uint32_t key = keyOf(chunk[__builtin_ctzll(mask)]);   // the lowest bit set
                ++countsOf[(key >> 16) == firstHigh][key & 0xFFFFu];
            }
        }
    }
}

FiniteValueRanks::Place FiniteValueRanks::locate(const HalfCounts& counts, std::uint32_t first, std::uint32_t last,
                                                 std::uint64_t rank) {
    for (std::uint32_t half = first; half < last; ++half) {
        const std::uint64_t inHalf = counts.ofHalf[half];
        if (rank < inHalf) return {half, rank};
        rank -= inHalf;
    }
    // The caller's rank is below the total of the halves searched, so only the last is left.
    return {last, rank};
}

float FiniteValueRanks::atRank(std::uint64_t rank) const { return atRanks(rank, rank).first; }

std::pair<float, float> FiniteValueRanks::atRanks(std::uint64_t firstRank, std::uint64_t secondRank) const {
    if (firstRank >= finiteCount || secondRank >= finiteCount)
        throw std::out_of_range("FiniteValueRanks: a rank at or beyond the number of finite values");
    const Place first = locate(highCounts, kFirstFiniteHigh, kLastFiniteHigh, firstRank);
    const Place second = locate(highCounts, kFirstFiniteHigh, kLastFiniteHigh, secondRank);
    HalfCounts firstLows, secondLows;
    pass([&](const Matrix<float>& band) {
        countLowHalves(band, 0, band.getRows(), first.half, firstLows, second.half, secondLows);
    });
    // Two ranks in one bucket share its counts, which the pass gathers into firstLows alone.
    const HalfCounts& secondSource = second.half == first.half ? firstLows : secondLows;
    const Place firstLow = locate(firstLows, 0, kHalves - 1, first.rankWithin);
    const Place secondLow = locate(secondSource, 0, kHalves - 1, second.rankWithin);
    return {valueOfKey(first.half << 16 | firstLow.half), valueOfKey(second.half << 16 | secondLow.half)};
}

namespace {

// The index numpy takes for a position it has worked out in float64: floor or ceil of it,
// converted to an integer. Only where count - 1 is beyond 2^53 and rounds up to a double
// above it can the position pass the last index (numpy would then fail to index); such a
// position is the last index.
std::uint64_t indexAtPosition(double position, std::uint64_t lastIndex) {
    if (position >= 18446744073709551616.0) return lastIndex;   // 2^64: beyond any uint64_t
    const std::uint64_t index = static_cast<std::uint64_t>(position);
    return index < lastIndex ? index : lastIndex;
}

void checkPercent(double percent) {
    if (!(percent >= 0.0 && percent <= 100.0)) throw std::invalid_argument("clip: percent outside 0..100");
}

}  // namespace

ClipRanks clippedRanks(std::uint64_t count, double percent) {
    checkPercent(percent);
    if (count == 0) throw std::invalid_argument("clippedRanks: no values to rank");
    // numpy's steps, each rounded to float64 as numpy rounds it: the quantile is percent / 100
    // (np.true_divide), the position (n - 1) x quantile with n - 1 first converted to the
    // nearest double, then floor or ceil. The exact decimal product would differ: 0.7 / 100
    // rounds down, so at 1001 values the low position of 0.7 % is 6.999999999999999, not 7,
    // and numpy takes index 6; at 101 values the high position of 45 % is 55.00000000000001,
    // and numpy takes 56. 100 - percent is rounded to float64 too, as a script passing
    // 100 - P to numpy computes it. No fused multiply-add can enter (nothing is added to a
    // product), but a target that keeps excess precision (x87) would round differently.
    const std::uint64_t lastIndex = count - 1;
    const double last = static_cast<double>(lastIndex);
    const double lowQuantile = percent / 100.0;
    const double highQuantile = (100.0 - percent) / 100.0;
    const double lowPosition = last * lowQuantile;
    const double highPosition = last * highQuantile;
    return {indexAtPosition(std::floor(lowPosition), lastIndex), indexAtPosition(std::ceil(highPosition), lastIndex)};
}

std::optional<std::pair<float, float>> clippedEnds(const Matrix<float>& values, double percent) {
    return clippedEnds([&values](const FiniteValueRanks::BandVisit& visit) { visit(values); }, percent);
}

std::optional<std::pair<float, float>> clippedEnds(const FiniteValueRanks::BandPass& pass, double percent) {
    checkPercent(percent);   // before a pass over what may be gigabytes
    const FiniteValueRanks ranks(pass);
    if (ranks.count() == 0) return std::nullopt;
    const ClipRanks clip = clippedRanks(ranks.count(), percent);
    return ranks.atRanks(clip.low, clip.high);
}
