#ifndef HEATMAP_STAGES_TILESSTAGE_H
#define HEATMAP_STAGES_TILESSTAGE_H

#include <cstdint>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "colormap/ColorMap.h"
#include "core/AxisLabels.h"
#include "core/Matrix.h"
#include "core/Workers.h"

// --tiles: instead of one picture, a folder a browser opens from disk to zoom into the matrix.
//   tiles/Z/X/Y.png   the pyramid's tiles (image/TilePyramid), painted on the run's scale
//   values/Z/X/Y.js   each tile's values, float32 in base64, NaN where missing, in a script
//                     that hands them to the page: scripts load from file://, fetch() does not
//   index.html, viewer.js, leaflet/   the page, the viewer and the map library with its licence
//   labels.js         the names of the matrix's rows and columns, where it has any, for the page
// Level z's bins are reduced from the cells themselves (image/TilePyramid's side(z) x side(z)
// cells, by --reduce), so that each level is, bit for bit, what --fit makes with bins of that
// side. One scale serves every level, except for sums, where each level's range is its own.

// Whether directory may receive the pyramid: it does not exist, or is an empty folder, or
// force is given. Prints what is wrong otherwise. Checked before any input is read.
bool canWriteTilesInto(const std::string& directory, bool force);

// Writes the pyramid of values (the matrix as read, of which missing cells are missing; the
// scale and the orientation are applied here, after the levels are reduced from the cells as
// they are) into directory, by way of a new folder beside it that takes its place once whole:
// a failed run leaves no half pyramid. labels are the names that came with the cells, colors
// holds the cells' range. Prints what failed.
bool writeTiles(std::unique_ptr<Matrix<float>> values, AxisLabels labels, ColorMap& colors, std::uint64_t missing,
                const Options& options, const Workers& workers, const char* inputName, const std::string& directory);

#endif
