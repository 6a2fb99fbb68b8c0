#ifndef HEATMAP_IMAGE_PNGPICTURE_H
#define HEATMAP_IMAGE_PNGPICTURE_H

// Only in builds with HEATMAP_PNG=1, which link libpng.

#include <optional>
#include <ostream>

#include "colormap/ColorMap.h"
#include "colormap/ColorTables.h"
#include "core/Color.h"
#include "core/Matrix.h"
#include "core/Workers.h"
#include "image/PngPieces.h"

// How missing cells (NaN) look in a PNG picture: nothing when there are none.
struct PngMissing {
    ColorBytes color;
    bool transparent;   // a tRNS entry makes them see-through
};

// Writes the heat map of values as a PNG file: the pixels the BMP of the same run has (row 0
// on top, pixelsPerCell x pixelsPerCell pixels a cell), as 8-bit indices into a palette of the
// table's entries, and of the missing colour where there are missing cells. When those do not
// fit 256 palette entries (every entry of the table is used, and a cell is missing), the file
// is true colour. No picture in memory: the rows are worked out from the values, a piece at a
// time, on the workers that filter and deflate them (PngEncoder). values must have at least one
// row and one column. Throws what PngEncoder throws.
void writePngPicture(std::ostream& out, const Matrix<float>& values, const ColorMap& colors, const ColorTable& table,
                     std::optional<PngMissing> missing, int pixelsPerCell, const Workers& workers,
                     const PngPieces& pieces = {});

#endif
