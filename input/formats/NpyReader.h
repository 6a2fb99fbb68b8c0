#ifndef HEATMAP_TEXT_NPYREADER_H
#define HEATMAP_TEXT_NPYREADER_H

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "core/Workers.h"
#include "input/bytes/ByteSource.h"
#include "input/formats/NpyHeader.h"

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

// One element's float from its bytes, decoded as the data's values are (a NaN left as it is):
// for a matrix in memory, whose elements are read as a file's would be.
using NpyElementDecoder = float (*)(const unsigned char*);
NpyElementDecoder npyElementDecoder(const NpyType& type);

// Where a .npy file's bytes come from: a regular file, read at the offsets the readers name
// (by workers, a block each, in any order), or a source read in order, which must stand at
// the offset a reader is first given, and whose order the readers keep.
struct NpyBytes {
    static NpyBytes atOffsetsOf(int descriptor) { return {nullptr, descriptor}; }
    static NpyBytes inOrderFrom(ByteSource& source) { return {&source, -1}; }

    bool atOffsets() const { return descriptor >= 0; }
    // Reads count bytes at offset into to, or as many as there are; returns how many. Throws
    // ReadError when the system fails to read.
    std::size_t read(char* to, std::size_t count, std::uint64_t offset) const;

    ByteSource* source;   // when not at offsets
    int descriptor;       // -1: in order from source
};

// The bytes of the layout's data, or nothing where that count does not fit in 64 bits: a
// header may give any shape, and a product that wrapped round would pass for a small one.
std::optional<std::uint64_t> npyDataBytes(const NpyLayout& layout);

// The header of a file that starts at offset start; a source then stands at the data.
NpyHeader readNpyHeader(const NpyBytes& bytes, std::uint64_t start);

// Throws the ReadError readNpyData would where a regular file is shorter than the data from
// dataStart, so that a caller can refuse it before it allocates the cells; a stream's length
// is only known at its end.
void checkNpyData(const NpyBytes& bytes, std::uint64_t dataStart, const NpyLayout& layout);

// The data, from offset dataStart, into cells; a regular file's read by the workers, a block
// each at a time. The result does not depend on how many there are.
NpyCells readNpyData(const NpyBytes& bytes, std::uint64_t dataStart, const NpyLayout& layout, float* cells,
                     const Workers& workers);

// Cells [first, first + count) of the matrix in row order, decoded as above (NaN the one NaN),
// for a taker that keeps none of them: the buffer is used again once it returns.
using NpyCellsTaker = std::function<void(std::uint64_t block, std::uint64_t first, const float* cells, std::uint64_t count)>;

// Whether the data's elements come in the cells' row order (C order, or a single row or
// column), so that it can be handed out a block at a time with neither matrix nor reordering.
bool npyInRowOrder(const NpyLayout& layout);

// How many blocks readNpyBlocks hands out, numbered from 0 in row order.
std::uint64_t npyBlockCount(const NpyLayout& layout);

// The data of a layout in row order, from offset dataStart, a block at a time into take: a
// stream's in order; a regular file's each block read at its offset on some worker, in any
// order, which take must put back in order by the block's number. Returns how many cells are
// NaN. Throws ReadError where the data ends early.
std::uint64_t readNpyBlocks(const NpyBytes& bytes, std::uint64_t dataStart, const NpyLayout& layout,
                            const Workers& workers, const NpyCellsTaker& take);

#endif
