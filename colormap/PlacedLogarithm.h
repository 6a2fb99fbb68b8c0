#ifndef HEATMAP_COLORMAP_PLACEDLOGARITHM_H
#define HEATMAP_COLORMAP_PLACEDLOGARITHM_H

#include <cmath>

// The logarithm a value is placed by on a logarithmic scale: log10 in double, rounded to float.
// The colour map's steps, the scale's ends, the bar's cut ends and its ticks must all get the
// same float for one value, bit for bit, or a tick could stand a row away from the cells of its
// value; so this is the one place it is taken. (A float log10f differs in the last bit.)
inline float placedLogarithm(float value) { return static_cast<float>(std::log10(static_cast<double>(value))); }

#endif
