#include "stages/ScaleStage.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "app/Messages.h"
#include "app/StandardStreams.h"
#include "colormap/FiniteValueRanks.h"
#include "colormap/PlacedLogarithm.h"

namespace {

// Makes every value not above zero missing; returns how many it made missing.
std::uint64_t dropNotPositive(Matrix<float>& values) {
    std::uint64_t dropped = 0;
    for (int i = 0; i < values.getRows() && values.getColumns() > 0; ++i) {
        float* row = values.row(i);
        for (int j = 0; j < values.getColumns(); ++j) {
            if (row[j] <= 0) {   // NaN, already missing, fails the test
                row[j] = std::numeric_limits<float>::quiet_NaN();
                ++dropped;
            }
        }
    }
    return dropped;
}

// The inverse of placedLogarithm, in the same precisions.
float powerOfTen(float logarithm) { return static_cast<float>(std::pow(10.0, static_cast<double>(logarithm))); }

constexpr float kFloatMax = std::numeric_limits<float>::max();

struct Ends {
    float low, high;
};

// The logarithms whose powers of ten are finite positive floats, as the two functions above
// compute both.
Ends logarithmsOfFloats() {
    float least = placedLogarithm(std::numeric_limits<float>::denorm_min());
    float most = placedLogarithm(kFloatMax);
    while (!(powerOfTen(least) > 0.0f)) least = std::nextafter(least, 0.0f);
    while (!std::isfinite(powerOfTen(most))) most = std::nextafter(most, 0.0f);
    return {least, most};
}

// Ends symmetric about center, as far from it as the farther of low and high. Worked out in
// float, as each value's place is; where that passes the floats' reach (ends near the largest
// float, whose distance overflows), in double instead, and the distance is cut to the most
// that keeps both ends within reach: still symmetric, so center keeps the middle colour, and
// values beyond an end get its colour, as with --min and --max.
Ends centredEnds(float center, float low, float high, Ends reach) {
    const float below = std::fabs(center - low), above = std::fabs(high - center);
    const float distance = below > above ? below : above;
    if (center - distance >= reach.low && center + distance <= reach.high) return {center - distance, center + distance};
    const double wanted = std::max(std::fabs(double(center) - low), std::fabs(double(high) - center));
    const double most = std::min(double(reach.high) - center, double(center) - reach.low);
    const double cut = std::min(wanted, most);
    // Both exact values lie within reach, whose ends are floats: rounding keeps them there.
    return {static_cast<float>(center - cut), static_cast<float>(center + cut)};
}

}  // namespace

std::string rangeLine(const ColorMap& colors) {
    return "Min: " + formatValue(colors.getMinValue()) + " Max: " + formatValue(colors.getMaxValue());
}

void printRange(const ColorMap& colors) { printResult(rangeLine(colors)); }

namespace {

// A matrix in memory, as chooseScale sees it.
class HeldScaleValues : public ScaleValues {
public:
    explicit HeldScaleValues(Matrix<float>& values) : values(values) {}
    std::uint64_t dropNotPositive() override { return ::dropNotPositive(values); }
    ColorMap range() const override {
        ColorMap all;
        for (int i = 0; i < values.getRows() && values.getColumns() > 0; ++i)
            all.boundAll(values.row(i), static_cast<std::size_t>(values.getColumns()));
        return all;
    }
    std::optional<std::pair<float, float>> clippedEnds(double percent) const override {
        return ::clippedEnds(values, percent);
    }

private:
    Matrix<float>& values;
};

// chooseScale, with the ends started from valueRange where it holds a value.
bool chooseScaleFrom(ScaleValues& values, const ColorMap& valueRange, ColorMap& colors, const ScaleOptions& scale,
                     const char* fileName, std::uint64_t& missing) {
    const bool endsFromValues = valueRange.getMinValue() <= valueRange.getMaxValue();   // NaN bins alone have none
    if (!endsFromValues && !scale.low && !scale.high && !scale.clipPercent && !scale.center && !scale.logarithmic)
        return true;   // the range is the scale, as ever
    // The ends are found as values first, then (with --log) become logarithms; the values stay
    // as they are, and the colour map places each by its logarithm.
    const ColorMap& ends = endsFromValues ? valueRange : colors;
    float low = ends.getMinValue(), high = ends.getMaxValue();
    if (scale.logarithmic) {
        if (const std::uint64_t dropped = values.dropNotPositive()) {
            printWarning(std::to_string(dropped) + (dropped == 1 ? " value" : " values") + " not above zero " +
                         (dropped == 1 ? "is" : "are") + " painted as missing on a logarithmic scale");
            missing += dropped;
        }
        const ColorMap positive = values.range();
        if (!(positive.getMinValue() <= positive.getMaxValue())) {
            printLine(std::string("No value of ") + fileName + " is above zero, as a logarithmic scale needs");
            return false;
        }
        low = positive.getMinValue();
        high = positive.getMaxValue();
    }
    if (scale.clipPercent) {
        if (const auto ends = values.clippedEnds(*scale.clipPercent)) {
            low = ends->first;
            high = ends->second;
        }
    }
    if (scale.low) low = *scale.low;
    if (scale.high) high = *scale.high;
    if ((scale.low || scale.high) && !(low < high)) {
        printLine("The scale's low end " + formatValue(low) + " is not below its high end " + formatValue(high) +
                  " for " + fileName);
        return false;
    }
    float shownLow = low, shownHigh = high;
    if (scale.logarithmic) {
        low = placedLogarithm(low);
        high = placedLogarithm(high);
    }
    if (scale.center) {   // symmetric about the centre, on the scale as it is (logarithms with --log)
        const float center = scale.logarithmic ? placedLogarithm(*scale.center) : *scale.center;
        const Ends reach = scale.logarithmic ? logarithmsOfFloats() : Ends{-kFloatMax, kFloatMax};
        const Ends ends = centredEnds(center, low, high, reach);
        low = ends.low;
        high = ends.high;
        shownLow = scale.logarithmic ? powerOfTen(low) : low;
        shownHigh = scale.logarithmic ? powerOfTen(high) : high;
    }
    if (scale.logarithmic) colors.setLogarithmicScale(low, high);
    else colors.setScale(low, high);
    if (!(shownLow == colors.getMinValue() && shownHigh == colors.getMaxValue()))
        printResult("Scale: " + formatValue(shownLow) + " " + formatValue(shownHigh));
    return true;
}

}  // namespace

bool chooseScale(Matrix<float>& values, ColorMap& colors, const ScaleOptions& scale, const char* fileName,
                 std::uint64_t& missing, bool fromValues) {
    ColorMap valueRange;
    for (int i = 0; fromValues && i < values.getRows() && values.getColumns() > 0; ++i)
        valueRange.boundAll(values.row(i), static_cast<std::size_t>(values.getColumns()));
    HeldScaleValues held(values);
    return chooseScaleFrom(held, valueRange, colors, scale, fileName, missing);
}

bool chooseScale(ScaleValues& values, ColorMap& colors, const ScaleOptions& scale, const char* fileName,
                 std::uint64_t& missing) {
    return chooseScaleFrom(values, ColorMap(), colors, scale, fileName, missing);
}
