#ifndef HEATMAP_IMAGE_TEXTBITMAP_H
#define HEATMAP_IMAGE_TEXTBITMAP_H

#include <cstddef>
#include <utility>
#include <vector>

// A line of text as the coverage of each pixel by the glyphs: 0 untouched, 255 fully covered.
// The canvas paints it black on white, pixel = 255 - coverage, so that anti-aliased edges are
// greys and the result does not depend on what else the canvas holds.
struct TextBitmap {
    int width = 0;
    int height = 0;
    int baseline = 0;                     // rows from the top row down to the baseline's row
    std::vector<unsigned char> coverage;  // height rows of width bytes, the top row first

    unsigned char at(int row, int column) const {
        return coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)];
    }
};

// The text turned a quarter to the left, to read upwards: the first letter at the bottom, the
// tops of the letters facing left. The baseline, a row before, is then a column, and is dropped.
inline TextBitmap turnedToReadUpwards(const TextBitmap& text) {
    TextBitmap turned;
    turned.width = text.height;
    turned.height = text.width;
    turned.coverage.resize(text.coverage.size());
    for (int row = 0; row < text.height; ++row)
        for (int column = 0; column < text.width; ++column)
            turned.coverage[static_cast<std::size_t>(text.width - 1 - column) * static_cast<std::size_t>(turned.width) +
                            static_cast<std::size_t>(row)] = text.at(row, column);
    return turned;
}

// The first and one past the last row that hold any ink; {0, 0} for a bitmap without any.
inline std::pair<int, int> inkRows(const TextBitmap& text) {
    int first = -1, last = -1;
    for (int row = 0; row < text.height; ++row)
        for (int column = 0; column < text.width; ++column)
            if (text.at(row, column) != 0) {
                if (first < 0) first = row;
                last = row;
                break;
            }
    return first < 0 ? std::pair(0, 0) : std::pair(first, last + 1);
}

#endif
