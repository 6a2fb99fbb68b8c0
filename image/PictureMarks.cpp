/*
 * Draws grid lines and cell texts over pixel rows that are already painted, and lists the colours
 * this can leave behind. Both jobs go through one blend, so a listed colour is rounded exactly as
 * a drawn one. In both the grid comes first and text is blended over it, an order the two must
 * share. Drawing the same pixels twice would blend partly covered text twice.
 */
#include "image/PictureMarks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// A pixel's bytes as red, green, blue, in either order.
void blend(unsigned char* pixel, ColorBytes color, unsigned coverage, ByteOrder order) {
    const unsigned char top[3] = {order == ByteOrder::Rgb ? color.red : color.blue, color.green,
                                  order == ByteOrder::Rgb ? color.blue : color.red};
    // The 127 rounds to nearest: 200 under 38 at coverage 128 gives (25400 + 4864 + 127) / 255 =
    // 119. Coverage 255 gives exactly the top colour.
    for (int k = 0; k < 3; ++k) pixel[k] = static_cast<unsigned char>((pixel[k] * (255 - coverage) + top[k] * coverage + 127) / 255);
}

double linear(unsigned char channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

bool PictureMarks::empty() const {
    if (grid) return false;
    for (const std::vector<Mark>& row : byCellRow)
        if (!row.empty()) return false;
    return true;
}

std::vector<ColorBytes> PictureMarks::paintedColors(const std::vector<ColorBytes>& under) const {
    std::vector<ColorBytes> painted, below = under, textColors;
    if (grid) {
        painted.push_back(*grid);
        // Text can cross a grid line, so it is blended over the grid's colour too.
        below.push_back(*grid);
    }
    bool coverageUsed[256] = {};
    const auto same = [](ColorBytes a, ColorBytes b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
    for (const std::vector<Mark>& row : byCellRow)
        for (const Mark& mark : row) {
            if (std::none_of(textColors.begin(), textColors.end(), [&](ColorBytes c) { return same(c, mark.color); }))
                textColors.push_back(mark.color);
            // Coverages are pooled over all marks, so the result may hold colours that no pixel
            // takes.
            for (const unsigned char coverage : mark.bitmap.coverage) coverageUsed[coverage] = true;
        }
    for (const ColorBytes text : textColors)
        for (unsigned coverage = 1; coverage < 256; ++coverage) {
            if (!coverageUsed[coverage]) continue;
            for (const ColorBytes cell : below) {
                unsigned char pixel[3] = {cell.red, cell.green, cell.blue};
                blend(pixel, text, coverage, ByteOrder::Rgb);
                painted.push_back({pixel[0], pixel[1], pixel[2]});
            }
        }
    return painted;
}

void PictureMarks::paintOver(int row, ByteOrder order, int first, int count, unsigned char* pixels) const {
    const int end = first + count;
    if (grid) {
        if (row % cellPixels == 0 && row > 0) {
            for (int column = first; column < end; ++column) blend(pixels + 3 * static_cast<std::ptrdiff_t>(column - first), *grid, 255, order);
        } else {
            // Starts at the first multiple of cellPixels from first on, skipping column 0: with
            // 10-pixel cells, first 25 gives 30 and first 0 gives 10.
            for (int column = std::max(cellPixels, first + (cellPixels - first % cellPixels) % cellPixels); column < end;
                 column += cellPixels)
                blend(pixels + 3 * static_cast<std::ptrdiff_t>(column - first), *grid, 255, order);
        }
    }
    const std::size_t cellRow = static_cast<std::size_t>(row / cellPixels);
    if (cellRow >= byCellRow.size()) return;
    for (const Mark& mark : byCellRow[cellRow]) {
        const int line = row - mark.top;
        if (line < 0 || line >= mark.bitmap.height) continue;
        // Clipped to the columns asked for, since pixels begins at column first.
        const int from = std::max(first, mark.left), to = std::min(end, mark.left + mark.bitmap.width);
        for (int column = from; column < to; ++column)
            if (const unsigned char coverage = mark.bitmap.at(line, column - mark.left))
                blend(pixels + 3 * static_cast<std::ptrdiff_t>(column - first), mark.color, coverage, order);
    }
}

ColorBytes textColorOn(ColorBytes cell) {
    const double luminance = 0.2126 * linear(cell.red) + 0.7152 * linear(cell.green) + 0.0722 * linear(cell.blue);
    // A grey of 170 comes to about 0.40 and takes white; 180, about 0.46, takes dark.
    return luminance > 0.408 ? ColorBytes{38, 38, 38} : ColorBytes{255, 255, 255};
}
