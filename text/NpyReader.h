#ifndef HEATMAP_TEXT_NPYREADER_H
#define HEATMAP_TEXT_NPYREADER_H

#include <cstdint>
#include <limits>

#include "core/Workers.h"
#include "text/ByteSource.h"
#include "text/NpyHeader.h"

// The data of a NumPy .npy file into the cells of a matrix, row by row whatever the file's
// order. Each value becomes the float the text of the same number reads as: the nearest
// double, then the nearest float (a float64 is cast; an int64 or uint64 beyond 2^53 rounds to
// a double first, as strtod of its digits would, and then to a float); a NaN of any sign or
// payload is the one NaN a table's missing value is. Throws ReadError where the data ends
// before the header's shape does.

// What the cells hold beside their values: the range, as bound() on each in row order makes
// it (NaN left out; low > high where every cell is NaN), and how many are NaN.
struct NpyCells {
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    std::uint64_t missing = 0;
};

// The header of a file read in order from source, which then stands at the data's first byte.
NpyHeader readNpyHeader(ByteSource& source);

// The header of a file that starts at offset start of a regular file, read at its offsets.
NpyHeader readNpyHeaderAt(int descriptor, std::uint64_t start);

// The data in order from source, standing at its first byte, into cells.
NpyCells readNpyData(ByteSource& source, const NpyLayout& layout, float* cells);

// Throws the ReadError readNpyDataAt would where the file is shorter than the data, so that a
// caller can refuse it before it allocates the cells.
void checkNpyDataAt(int descriptor, std::uint64_t dataStart, const NpyLayout& layout);

// The data of a regular file, from offset dataStart, into cells, read at its offsets by the
// workers, a block each at a time; the result does not depend on how many there are.
NpyCells readNpyDataAt(int descriptor, std::uint64_t dataStart, const NpyLayout& layout, float* cells,
                       const Workers& workers);

#endif
