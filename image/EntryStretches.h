#ifndef HEATMAP_IMAGE_ENTRYSTRETCHES_H
#define HEATMAP_IMAGE_ENTRYSTRETCHES_H

#include <cstddef>

#include "colormap/ColorMap.h"

// The most cells whose entries are looked up at once. Painters size their buffers by it, never
// by a row: a picture one row high may be a billion pixels wide.
constexpr int kEntryStretch = 4096;

// The entries of a row of cells, a stretch at a time: for each stretch of at most kEntryStretch
// cells, left to right, use(start, count, entries) with entries[j] = colors.indexOf(cells[start + j])
// for j < count. A NaN gets an entry too (0); telling it apart is the caller's business. The
// entries are gone once use returns.
//
// use is taken by value, not as Use&&: a copy is an object nothing else can reach, so its
// captures stay in registers across the memset calls and the stores through char pointers that
// painting makes. Through a reference the compiler must reload them after each: the loop that
// fills a PNG row then takes over a third more instructions.
template <typename Use>
void forEachEntryStretch(const float* cells, int columns, const ColorMap& colors, Use use) {
    unsigned char entries[kEntryStretch];
    for (int start = 0; start < columns; start += kEntryStretch) {
        const int count = columns - start < kEntryStretch ? columns - start : kEntryStretch;
        colors.indicesOf(cells + start, static_cast<std::size_t>(count), entries);
        use(start, count, static_cast<const unsigned char*>(entries));
    }
}

// The same a cell at a time: use(column, entry) for every column, left to right.
template <typename Use>
void forEachEntry(const float* cells, int columns, const ColorMap& colors, Use use) {
    forEachEntryStretch(cells, columns, colors, [use](int start, int count, const unsigned char* entries) {
        for (int j = 0; j < count; ++j) use(start + j, entries[j]);
    });
}

#endif
