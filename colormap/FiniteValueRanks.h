#ifndef HEATMAP_COLORMAP_FINITEVALUERANKS_H
#define HEATMAP_COLORMAP_FINITEVALUERANKS_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/Matrix.h"

// Exact order statistics of the finite values of a matrix (NaN, the missing cells, and both
// infinities are left out), found without sorting or copying the values: a radix selection
// over the float bits in two counting passes of the matrix, whatever its size, with at most
// 1.5 MiB of counts.
//
// Each float becomes a 32-bit key whose unsigned order is the order of the values. The first
// pass counts the values by the high 16 bits of their key; the running total of those counts
// gives the bucket that holds a rank, and the rank's place inside it. The second pass counts
// the values of that bucket (of two buckets, for two ranks) by the low 16 bits, which pins the
// key down, and so the value.
//
// Ranks are 0-based in ascending order. -0 and +0 are equal values, but not the same float:
// here -0 ranks just below +0, so that a rank always gives back, bit for bit, a float that is
// in the matrix, and the same float whatever the order of the cells.
class FiniteValueRanks {
public:
    static constexpr std::uint32_t kHalves = 1u << 16;   // the values a 16-bit half of a key takes

    // How many values have each value of one half of their key: what a counting pass over a
    // band of rows produces. The counts of bands that cover the rows once, added together,
    // are those of a pass over all the rows, so a pass can be split among threads by bands.
    struct HalfCounts {
        std::vector<std::uint64_t> ofHalf = std::vector<std::uint64_t>(kHalves, 0);
        HalfCounts& operator+=(const HalfCounts& other);
    };

    // A pass over values that are not held as one matrix (a pyramid's spooled cells): it
    // hands each band of rows to the visit, in turn; every pass must hand the same values.
    using BandVisit = std::function<void(const Matrix<float>& band)>;
    using BandPass = std::function<void(const BandVisit& visit)>;

    // Runs the first pass over values, which must outlive this object: atRank reads it again.
    explicit FiniteValueRanks(const Matrix<float>& values);
    // The same over the bands that pass hands out, which it hands out again for atRank.
    explicit FiniteValueRanks(BandPass pass);

    // The number of finite values.
    std::uint64_t count() const { return finiteCount; }

    // The value at rank (rank < count(), else std::out_of_range), at the cost of a second pass.
    float atRank(std::uint64_t rank) const;

    // The values at two ranks, in any order, at the cost of one second pass for both.
    std::pair<float, float> atRanks(std::uint64_t firstRank, std::uint64_t secondRank) const;

    // The key: the float's bits, with the sign bit flipped for a positive value and every bit
    // flipped for a negative one. Keys then run from NaNs with the sign bit set, -infinity,
    // the negative finite values, -0, +0, the positive ones, to +infinity and the other NaNs.
    static std::uint32_t keyOf(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const std::uint32_t flip = (0u - (bits >> 31)) | 0x80000000u;   // all ones when negative
        return bits ^ flip;
    }
    static float valueOfKey(std::uint32_t key) {
        const std::uint32_t flip = (key >> 31) ? 0x80000000u : 0xFFFFFFFFu;
        const std::uint32_t bits = key ^ flip;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // The high halves of the keys of finite values are exactly kFirstFiniteHigh..kLastFiniteHigh:
    // an all-ones exponent, which every infinity and NaN has, is in the high half, so no bucket
    // mixes finite and non-finite values, and the passes need no test for them.
    static constexpr std::uint32_t kFirstFiniteHigh = 0x0080;   // -FLT_MAX is key 0x00800000
    static constexpr std::uint32_t kLastFiniteHigh = 0xFF7F;    // +FLT_MAX is key 0xFF7FFFFF

    // The first pass over rows firstRow..endRow-1: every value, finite or not, counted by the
    // high half of its key, added to counts.
    static void countHighHalves(const Matrix<float>& values, int firstRow, int endRow, HalfCounts& counts);

    // The second pass over rows firstRow..endRow-1: the values whose high half is firstHigh
    // counted by their low half into firstCounts, and likewise for secondHigh. The two
    // buckets are searched in one pass because the two ends of a colour scale are wanted
    // together. A secondHigh equal to firstHigh, or kNoBucket, which no key has, leaves
    // secondCounts as it was.
    static constexpr std::uint32_t kNoBucket = kHalves;
    static void countLowHalves(const Matrix<float>& values, int firstRow, int endRow, std::uint32_t firstHigh,
                               HalfCounts& firstCounts, std::uint32_t secondHigh, HalfCounts& secondCounts);

private:
    struct Place {
        std::uint32_t half;           // where the rank lies
        std::uint64_t rankWithin;     // its rank among the values with that half
    };
    // The half whose running count passes rank, searching halves first..last of counts.
    static Place locate(const HalfCounts& counts, std::uint32_t first, std::uint32_t last, std::uint64_t rank);

    BandPass pass;
    HalfCounts highCounts;
    std::uint64_t finiteCount = 0;
};

// The ranks of the ends of a colour scale clipped by percent at each side, among count >= 1
// sorted finite values: low = floor(percent / 100 x (count - 1)) and high =
// ceil((100 - percent) / 100 x (count - 1)), each worked out as numpy's
// percentile(finite, percent, method='lower') and percentile(finite, 100 - percent,
// method='higher') work them out, so that a tool outside the program can check the ends. For
// 0 <= percent <= 100 (else std::invalid_argument); above 50 the low rank passes the high one.
struct ClipRanks {
    std::uint64_t low;
    std::uint64_t high;
};
ClipRanks clippedRanks(std::uint64_t count, double percent);

// The values at the ranks clippedRanks gives, in two passes over values; nothing when values
// holds no finite value.
std::optional<std::pair<float, float>> clippedEnds(const Matrix<float>& values, double percent);
std::optional<std::pair<float, float>> clippedEnds(const FiniteValueRanks::BandPass& pass, double percent);

#endif
