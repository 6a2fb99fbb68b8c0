#include "colormap/ColorMap.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "colormap/PlacedLogarithm.h"

namespace {

// numerator / denominator rounded to four decimal places, halves away from zero, then to the
// nearest float. The rounding is done on integers so that no binary fraction creeps in:
// 3/96 = 0.03125 must become 0.0313, which a float computation of 0.03125 * 10000 could miss.
float roundToFourPlaces(int numerator, int denominator) {
    const long long tenThousandths = (2LL * numerator * 10000 + denominator) / (2LL * denominator);
    return static_cast<float>(static_cast<double>(tenThousandths) / 10000.0);
}

}  // namespace

ColorMap::ColorMap()
    : minValue(std::numeric_limits<float>::max()), maxValue(std::numeric_limits<float>::lowest()) {
    for (int k = 0; k < 96; ++k) colors[k] = Color(roundToFourPlaces(k + 1, 96), 0.0f, 0.0f);
    for (int k = 96; k < 192; ++k) colors[k] = Color(1.0f, roundToFourPlaces(k - 95, 96), 0.0f);
    for (int k = 192; k < 256; ++k) colors[k] = Color(1.0f, 1.0f, roundToFourPlaces(k - 191, 64));
}

// The cases single precision cannot place: an empty range, values at or beyond its ends,
// infinite ends, NaN, and a range too wide for a float.
int ColorMap::indexOutsideSinglePrecision(float value) const {
    const float low = getScaleLow(), high = getScaleHigh();
    if (!(high > low)) return 0;
    if (value >= high) return kEntries - 1;
    if (!(value > low)) return 0;
    if (std::isfinite(low) && std::isfinite(high)) {
        // Only the width overflowed: a double holds it, and the value lies strictly inside.
        const double fraction = (static_cast<double>(value) - low) / (static_cast<double>(high) - low);
        const double scaled = fraction * 255.0;
        if (scaled >= kEntries - 1) return kEntries - 1;
        return scaled > 0.0 ? static_cast<int>(scaled) : 0;
    }
    return 0;
}

namespace {

float bitsToFloat(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// Every positive float's entry is that of its logarithm on a linear scale: f(v) = the index of
// float(log10(double(v))) from logLow to logHigh. That is the same at every value between two
// positive floats that have the same entry, as the logarithm and each step of the index only
// ever rise with their argument; so the 255 values where the entry steps up describe f
// completely. Each is found by a binary search over the positive floats in the order of their
// bits, which is their numeric order, with f itself: 255 x 31 logarithms instead of one per
// value. (bench/exactness_check log compares the two ways on every positive float.)
void ColorMap::setLogarithmicScale(float logLow, float logHigh) {
    setScale(logLow, logHigh);
    logarithmic = false;   // the linear lookup on logarithms, while the steps are found
    const auto entryOf = [this](std::uint32_t bits) {
        return indexOf(placedLogarithm(bitsToFloat(bits)));
    };
    constexpr std::uint32_t kSmallest = 1, kInfinity = 0x7F800000u;
    for (int k = 1; k < kEntries; ++k) {
        std::uint32_t below = kSmallest - 1, at = kInfinity;   // entryOf(below) < k <= entryOf(at), or at = infinity
        if (entryOf(kSmallest) >= k) at = kSmallest;
        while (at - below > 1) {
            const std::uint32_t middle = below + (at - below) / 2;
            if (entryOf(middle) >= k) at = middle;
            else below = middle;
        }
        firstOfEntry[k - 1] = bitsToFloat(at);
    }
    // The entry of a value is the number of steps at or below it. For each run of floats that
    // share their high 16 bits, that of its least float, found by a binary search over the
    // steps; a value then only has to pass the steps between that float and itself.
    entryFrom.assign(std::size_t(1) << 15, 0);
    for (std::uint32_t high = 0; high < entryFrom.size(); ++high) {
        const float least = bitsToFloat(high << 16);
        int entry = 0;
        for (int half = 128; half > 0; half /= 2) {
            const int next = entry + half;
            if (next <= kEntries - 1 && firstOfEntry[next - 1] <= least) entry = next;
        }
        entryFrom[high] = static_cast<unsigned char>(entry);
    }
    logarithmic = true;
}

int ColorMap::logarithmicIndexOf(float value) const {
    if (!(value > 0.0f)) return 0;   // not above zero, or NaN: no logarithm to place
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    int entry = entryFrom[bits >> 16];   // positive: the sign bit is clear, so bits >> 16 < 2^15
    while (entry < kEntries - 1 && firstOfEntry[entry] <= value) ++entry;
    return entry;
}

void ColorMap::boundAll(const float* values, std::size_t count) {
    // bound() on each value in turn, with the ends held in locals: through the members, the
    // compiler must read them back for every value in case the values alias them.
    float low = minValue, high = maxValue;
    for (std::size_t j = 0; j < count; ++j) {
        const float value = values[j];
        if (value > high) high = value;
        if (value < low) low = value;
    }
    minValue = low;
    maxValue = high;
}

void ColorMap::indicesOf(const float* values, std::size_t count, unsigned char* indices) const {
    if (logarithmic) {
        for (std::size_t j = 0; j < count; ++j) indices[j] = static_cast<unsigned char>(logarithmicIndexOf(values[j]));
        return;
    }
    const float lo = getScaleLow();
    const float range = getScaleHigh() - lo;
    if (!(std::isfinite(range) && range > 0.0f)) {
        for (std::size_t j = 0; j < count; ++j) indices[j] = static_cast<unsigned char>(indexOf(values[j]));
        return;
    }
    constexpr std::size_t kChunk = 256;
    float scaled[kChunk];
    for (std::size_t start = 0; start < count; start += kChunk) {
        const std::size_t n = count - start < kChunk ? count - start : kChunk;
        const float* v = values + start;
        for (std::size_t j = 0; j < n; ++j) scaled[j] = (v[j] - lo) / range * 255.0f;   // the steps of indexOf
        for (std::size_t j = 0; j < n; ++j) {
            // An infinite or NaN value gives an infinite or NaN scaled, which fails this test too.
            const float s = scaled[j];
            indices[start + j] = static_cast<unsigned char>(s > -1.0f && s < 256.0f ? static_cast<int>(s)
                                                                                    : indexOutsideSinglePrecision(v[j]));
        }
    }
}
