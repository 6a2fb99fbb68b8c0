#ifndef HEATMAP_IMAGE_CANVASPNG_H
#define HEATMAP_IMAGE_CANVASPNG_H

// Only in builds with PNG output (kHasPng), which link zlib.

#include <optional>
#include <ostream>

#include "colormap/ColorMap.h"
#include "colormap/ColorTables.h"
#include "core/Color.h"
#include "core/Matrix.h"
#include "core/Workers.h"
#include "image/Canvas.h"
#include "image/PngPieces.h"

// How missing cells (NaN) look in a PNG file: nothing when there are none.
struct PngMissing {
    ColorBytes color;
    bool transparent;   // a tRNS entry (or colour key) makes them see-through
};

// Writes canvas as a PNG file, with the heat map of values (pixelsPerCell x pixelsPerCell pixels
// a cell, row 0 on top) in its picture's box: the pixels of the BMP file of the same canvas, as
// 8-bit indices into a palette where the colours fit 256, else true colour. No picture in
// memory: the rows are worked out from the values a piece at a time, on the workers that filter
// and deflate them (PngEncoder), so the file's bytes do not depend on their number.
//
// The palette of the picture alone (Canvas::pictureAlone) is the table's 256 entries without
// missing cells; with them, the missing colour first, then the entries the cells use. Where
// that needs 257 colours, the file is true colour and transparent missing cells take a colour
// no other pixel has, which a tRNS chunk makes the key. A canvas with a bar or text has the
// missing colour first and of its own, even where a decoration has the same bytes (a tRNS
// chunk makes an index transparent, not a colour), then the entries it shows (all of them with
// a bar) in the scale's order, so that neighbouring values get neighbouring indices, each colour
// once, then the rest of the decorations' colours. True colour, a canvas's transparent missing
// cells take a colour that no entry, decoration or mark (a value's text blended into its cell,
// the grid) paints, which a tRNS chunk makes the key.
//
// The canvas has at least one pixel. Throws what PngEncoder throws.
void writeCanvasPng(std::ostream& out, const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors,
                    const ColorTable& table, std::optional<PngMissing> missing, int pixelsPerCell,
                    const Workers& workers, const PngPieces& pieces = {});

// The picture of values alone: writeCanvasPng of Canvas::pictureAlone. values must have at
// least one row and one column.
void writePngPicture(std::ostream& out, const Matrix<float>& values, const ColorMap& colors, const ColorTable& table,
                     std::optional<PngMissing> missing, int pixelsPerCell, const Workers& workers,
                     const PngPieces& pieces = {});

#endif
