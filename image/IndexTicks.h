#ifndef HEATMAP_IMAGE_INDEXTICKS_H
#define HEATMAP_IMAGE_INDEXTICKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Where a picture of bins marks the matrix's own rows (or columns), by their indices: with
// --fit a bin holds many rows, and naming each bin after its first row gives labels such as 0,
// 180, 360, which no one would choose; the rows 0, 200, 400 fall somewhere inside their bins.

// The least of 1, 2 and 5 times a power of ten that is at least step: labels at 0, 20, 40 read
// as a scale does, where every 18th would not.
std::uint64_t niceStep(std::uint64_t step);

// One axis of the picture made of a matrix's count rows in bins of binSide, bins cellPixels
// pixels each; reversed where the axis runs from the last row to the first (--origin=lower
// turns the rows over).
struct IndexAxis {
    std::uint64_t count = 0;
    std::uint64_t binSide = 1;
    bool reversed = false;
    std::uint64_t first = 0;   // the first row's index: 1 in a Matrix Market file
};

// A row to mark: its index (counted from axis.first), and the middle of its place along the
// axis, in pixels from the axis's start.
struct IndexTick {
    std::uint64_t index;
    double middle;
};

// The multiples of the least nice step (niceStep) whose rows stand pitch pixels apart or more,
// in the axis's order, and the first row's index where it is none (1, 200, 400 where the rows
// count from 1) and stands a pitch before the next. Row r (of index first + r) stands at (r + 1/2) * cellPixels / binSide pixels from
// the first row's end: inside the bin that holds it, where it lies in that bin. Spreading the
// rows evenly over the picture instead, (r + 1/2) * bins * cellPixels / count, would move a
// row out of its bin where the last bin holds fewer than binSide rows.
std::vector<IndexTick> indexTicks(const IndexAxis& axis, int cellPixels, int pitch);

#endif
