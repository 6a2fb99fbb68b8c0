#ifndef HEATMAP_IMAGE_PAINT_H
#define HEATMAP_IMAGE_PAINT_H

#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "image/BitmapImage.h"

// The bytes each entry of a colour map becomes in a picture's planes, as set(row, column,
// Color) would store them: painting looks a cell's entry up here instead of converting colours.
struct EntryBytes {
    unsigned char red[ColorMap::kEntries];
    unsigned char green[ColorMap::kEntries];
    unsigned char blue[ColorMap::kEntries];
};
EntryBytes entryBytes(const ColorMap& colors);

// Paints every cell of values into picture, which has the same shape: cell (i, j) becomes the
// pixel set(i, j, colors.getColor(value)) would paint, row 0 on the top line.
void paint(const Matrix<float>& values, const ColorMap& colors, BitmapImage& picture);

#endif
