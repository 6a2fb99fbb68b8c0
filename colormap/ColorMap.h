#ifndef HEATMAP_COLORMAP_COLORMAP_H
#define HEATMAP_COLORMAP_COLORMAP_H

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/Color.h"

// The 256-entry scale from almost black through red, orange and yellow to white, and the
// running range of the values that are mapped onto it.
class ColorMap {
public:
    static constexpr int kEntries = 256;

    ColorMap();

    // Widens the range to include value. A NaN fails both comparisons and changes nothing.
    void bound(float value) {
        if (value > maxValue) maxValue = value;
        if (value < minValue) minValue = value;
    }

    // Widens the range to include values[0..count): bound() on each value in turn.
    void boundAll(const float* values, std::size_t count);

    float getMinValue() const { return minValue; }
    float getMaxValue() const { return maxValue; }

    // The ends of the scale that values are placed on: the range, unless setScale gave others.
    // A value below the low end gets entry 0, one above the high end entry 255.
    void setScale(float low, float high) {
        scaleLow = low;
        scaleHigh = high;
        scaleGiven = true;
    }
    // A logarithmic scale: a value's entry is the one its logarithm, log10 in double rounded to
    // float, gets on the scale from logLow to logHigh. Values not above zero get entry 0 (the
    // caller paints them as missing). The entries are found without a logarithm per value; see
    // setLogarithmicScale in the source.
    void setLogarithmicScale(float logLow, float logHigh);
    float getScaleLow() const { return scaleGiven ? scaleLow : minValue; }
    float getScaleHigh() const { return scaleGiven ? scaleHigh : maxValue; }

    // The table entry for value: the linear position of value on the scale, in single precision.
    Color getColor(float value) const { return colors[indexOf(value)]; }

    // The entry getColor(value) returns; always in 0..255, whatever value and the scale are.
    int indexOf(float value) const {
        if (logarithmic) return logarithmicIndexOf(value);
        const float low = getScaleLow();
        const float range = getScaleHigh() - low;
        if (std::isfinite(range) && range > 0.0f && std::isfinite(value)) {
            // Each step rounded to float, as the picture's colours have always been computed.
            const float difference = value - low;
            const float fraction = difference / range;
            const float scaled = fraction * 255.0f;
            // Truncation toward zero maps (-1, 0] to 0, so -1 is the exclusive lower limit.
            if (scaled > -1.0f && scaled < 256.0f) return static_cast<int>(scaled);
        }
        return indexOutsideSinglePrecision(value);
    }

    // indices[j] = indexOf(values[j]) for j < count, a row at a time: the single-precision
    // steps are done over the whole row first, where the compiler can vectorise them.
    void indicesOf(const float* values, std::size_t count, unsigned char* indices) const;

    // Entry k of the table, for 0 <= k < kEntries.
    const Color& entry(int k) const { return colors[k]; }

private:
    int indexOutsideSinglePrecision(float value) const;
    int logarithmicIndexOf(float value) const;

    Color colors[kEntries];
    float minValue;
    float maxValue;
    float scaleLow = 0.0f;
    float scaleHigh = 0.0f;
    bool scaleGiven = false;
    bool logarithmic = false;
    // For a logarithmic scale: firstOfEntry[k - 1] is the least positive value whose entry is
    // k or more, for k = 1..255 (+infinity where no finite value reaches k); and entryFrom[b]
    // the entry of the least float whose bits start with the 16 bits b, where a value's search
    // among the steps begins (most often it is the value's entry).
    float firstOfEntry[kEntries - 1] = {};
    std::vector<unsigned char> entryFrom;
};

#endif
