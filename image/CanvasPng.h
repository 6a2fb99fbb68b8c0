#ifndef HEATMAP_IMAGE_CANVASPNG_H
#define HEATMAP_IMAGE_CANVASPNG_H

// Only in builds with HEATMAP_PNG=1, which link libpng.

#include <optional>
#include <ostream>

#include "colormap/ColorMap.h"
#include "colormap/ColorTables.h"
#include "core/Matrix.h"
#include "core/Workers.h"
#include "image/Canvas.h"
#include "image/PngPicture.h"
#include "image/PngPieces.h"

// Writes canvas as a PNG file, with the heat map of values (pixelsPerCell x pixelsPerCell pixels
// a cell) in its picture's box: the pixels of the BMP file of the same canvas. Indexed when the
// canvas's colours fit a palette of 256 (the missing colour, when there are missing cells,
// counts as a colour of its own, transparent unless --missing-color was given), else true
// colour, where missing cells are opaque. The rows are painted, filtered and deflated in pieces
// on the workers (PngEncoder), so the file's bytes do not depend on their number. Throws what
// PngEncoder throws.
void writeCanvasPng(std::ostream& out, const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors,
                    const ColorTable& table, std::optional<PngMissing> missing, int pixelsPerCell,
                    const Workers& workers, const PngPieces& pieces = {});

#endif
