#ifndef HEATMAP_STAGES_TILESSTAGE_H
#define HEATMAP_STAGES_TILESSTAGE_H

#include <cstdint>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "colormap/ColorMap.h"
#include "core/AxisLabels.h"
#include "core/Workers.h"
#include "stages/PyramidSpool.h"
#include "stages/TileFolder.h"

// --tiles: instead of one picture, a folder a browser opens from disk to zoom into the matrix.
//   tiles/Z/X/Y.png   the pyramid's tiles (image/TilePyramid), painted on the run's scale
//   values/Z/X/Y.js   each tile's values, float32 in base64, NaN where missing, in a script
//                     that hands them to the page: scripts load from file://, fetch() does not
//   index.html, viewer.js, leaflet/   the page, the viewer and the map library with its licence
//   labels.js         the names of the matrix's rows and columns, where it has any, for the page
// Level z's bins are reduced from the cells themselves (image/TilePyramid's side(z) x side(z)
// cells, by --reduce), so that each level is, bit for bit, what --fit makes with bins of that
// side. One scale serves every level, except for sums, where each level's range is its own.
// The levels are made while the matrix is read (stages/PyramidSpool) and spooled, since the
// scale is known only once every cell is in; the tiles are then cut from the spool, oriented,
// and encoded and written on every worker.

// Whether directory may receive the pyramid: it does not exist, or is an empty folder, or
// force is given. Prints what is wrong otherwise. Checked before any input is read.
bool canWriteTilesInto(const std::string& directory, bool force);

// The cells of a pyramid as the reading side leaves them: every level in the spool (the matrix
// as read, of which missing cells are missing), the cells' range, how many are missing, and a
// table's names of rows and columns.
struct PyramidCells {
    PyramidSpool* spool = nullptr;
    ColorMap colors;
    std::uint64_t missing = 0;
    AxisLabels labels;
};

// Writes the pyramid into folder (whose spool files cells.spool has), then puts the folder in
// its place (stages/TileFolder): a failed run leaves no half pyramid. The scale and the
// orientation are applied here, after the levels are reduced from the cells as they are.
// Prints what failed.
bool writeTiles(PyramidCells& cells, const Options& options, const Workers& workers, const char* inputName,
                TileFolder& folder);

#endif
