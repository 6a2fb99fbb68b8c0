#ifndef HEATMAP_IMAGE_PAINT_H
#define HEATMAP_IMAGE_PAINT_H

#include <optional>

#include "colormap/ColorMap.h"
#include "colormap/ColorTables.h"
#include "core/Matrix.h"
#include "image/BitmapImage.h"

// The bytes each entry of the colour scale becomes in a picture: painting looks a cell's entry
// up here instead of converting colours.
struct EntryBytes {
    unsigned char red[ColorMap::kEntries];
    unsigned char green[ColorMap::kEntries];
    unsigned char blue[ColorMap::kEntries];
};

// The entries of a table of colour bytes, as painting looks them up.
EntryBytes entryBytes(const ColorTable& table);

// What painting gives each entry of the scale, and a missing cell (NaN) when there are any.
struct Palette {
    EntryBytes entries;
    std::optional<ColorBytes> missing;
};

// Paints every cell of values into picture, pixelsPerCell times as high and as wide: cell (i, j)
// becomes a square of pixelsPerCell x pixelsPerCell pixels, row 0 on the top line, in the
// palette's bytes for entry colors.indexOf(value), or its missing colour for a NaN where it has
// one. With the hot table's entries and one pixel a cell, that is the pixel set(i, j,
// colors.getColor(value)) would paint.
void paint(const Matrix<float>& values, const ColorMap& colors, const Palette& palette, int pixelsPerCell,
           BitmapImage& picture);

// The bytes of lines [first, first + count) of the BMP file of that picture, counted from the
// bottom line as the file stores them: each line's pixels (blue, green, red) and its zero
// padding, paddedRowBytes(values.getColumns() * pixelsPerCell) bytes a line, into to, which
// has one byte more than the lines take.
void paintBmpLines(const Matrix<float>& values, const ColorMap& colors, const Palette& palette, int pixelsPerCell,
                   int first, int count, unsigned char* to);

#endif
