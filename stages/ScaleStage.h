#ifndef HEATMAP_STAGES_SCALESTAGE_H
#define HEATMAP_STAGES_SCALESTAGE_H

#include <cstdint>
#include <string>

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

#endif
