#ifndef HEATMAP_STAGES_SCALESTAGE_H
#define HEATMAP_STAGES_SCALESTAGE_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/CommandLine.h"
#include "colormap/ColorMap.h"
#include "core/Matrix.h"

// The stage between the values and the picture: the range line, then the colour scale's ends.

// "Min: " and "Max: " with printf's %g of each end, "Infinity" and "-Infinity" for infinities.
std::string rangeLine(const ColorMap& colors);
void printRange(const ColorMap& colors);

// Chooses the scale's ends from the options and the data, and says "Scale: LOW HIGH" where
// they differ from the range. With --log, values not above zero become missing (counted on
// standard error, and added to missing) and the scale places values by their logarithms.
// Fails, with a message, when no value is left to place or the ends given cross. With
// fromValues (values are bins, and colors holds the range of the cells they were made of,
// which the range line showed), the ends start from the values' own range instead, where
// they hold a value.
bool chooseScale(Matrix<float>& values, ColorMap& colors, const ScaleOptions& scale, const char* fileName,
                 std::uint64_t& missing, bool fromValues = false);

// The values a scale is chosen from as chooseScale sees them, for values that are not one
// matrix in memory (a pyramid's cells, spooled as they were read). The scale takes the same
// ends and prints the same lines as for a matrix of the same values.
class ScaleValues {
public:
    virtual ~ScaleValues() = default;
    // Makes every value not above zero missing, from now on; returns how many that made missing.
    virtual std::uint64_t dropNotPositive() = 0;
    // The range of the values as they are now, missing ones left out.
    virtual ColorMap range() const = 0;
    // clippedEnds (colormap/FiniteValueRanks) of the values as they are now.
    virtual std::optional<std::pair<float, float>> clippedEnds(double percent) const = 0;
};

// chooseScale for values seen through ScaleValues, whose range colors holds.
bool chooseScale(ScaleValues& values, ColorMap& colors, const ScaleOptions& scale, const char* fileName,
                 std::uint64_t& missing);

#endif
