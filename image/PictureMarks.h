#ifndef HEATMAP_IMAGE_PICTUREMARKS_H
#define HEATMAP_IMAGE_PICTUREMARKS_H

#include <optional>
#include <vector>

#include "core/Color.h"
#include "image/Canvas.h"
#include "image/TextBitmap.h"

// What is drawn over the picture's own pixels, once the cells are painted: a cell's value at
// its middle (--annotate), in a colour that stays readable on it, and lines between the cells
// (--grid). Kept by cell rows, so that painting a row looks only at its cells' marks.
class PictureMarks {
public:
    // One text inside a cell: its bitmap's top left at (left, top) of the picture, blended into
    // the cell's pixels in color by its coverage.
    struct Mark {
        TextBitmap bitmap;
        int left = 0, top = 0;
        ColorBytes color;
    };

    PictureMarks(int cellPixels, int cellRows) : cellPixels(cellPixels), byCellRow(static_cast<std::size_t>(cellRows)) {}

    // A mark inside cell row cellRow.
    void add(int cellRow, Mark mark) { byCellRow[static_cast<std::size_t>(cellRow)].push_back(std::move(mark)); }
    // Lines of color on the first pixel of every cell but the first, across and down.
    void setGrid(ColorBytes color) { grid = color; }

    bool empty() const;

    // Columns [first, first + count) of the picture's row row, 3 bytes a pixel in order, as
    // the painters left them, with the marks drawn over them.
    void paintOver(int row, ByteOrder order, int first, int count, unsigned char* pixels) const;

    // Every colour the marks can leave on a pixel that was of a colour of under (a cell's):
    // the grid's, and each text colour blended by each coverage its bitmaps hold over those
    // and over the grid. A PNG's transparent key must be none of them.
    std::vector<ColorBytes> paintedColors(const std::vector<ColorBytes>& under) const;

private:
    int cellPixels;
    std::vector<std::vector<Mark>> byCellRow;
    std::optional<ColorBytes> grid;
};

// The colour a value's text takes on a cell of colour cell: dark grey (26 26 26) on a cell whose
// W3C relative luminance is above 0.408, white on a darker one.
ColorBytes textColorOn(ColorBytes cell);

#endif
