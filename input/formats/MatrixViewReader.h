#ifndef HEATMAP_INPUT_FORMATS_MATRIXVIEWREADER_H
#define HEATMAP_INPUT_FORMATS_MATRIXVIEWREADER_H

#include <cstddef>
#include <cstdint>

#include "core/Workers.h"
#include "input/formats/NpyHeader.h"
#include "input/formats/NpyReader.h"

// A matrix in memory, read where it lies: element (i, j) is the element type's bytes at
// data + i * rowStride + j * columnStride, strides in bytes, either sign, zero too. Each value
// becomes the float a .npy file's element of the same type and bytes becomes (NpyReader's
// decoding: the nearest double, then the nearest float), NaN the one NaN of a missing cell.
struct MatrixView {
    const unsigned char* data = nullptr;
    NpyType type{NpyType::Kind::Float, 4, false};
    std::uint64_t rows = 0, columns = 0;
    std::ptrdiff_t rowStride = 0, columnStride = 0;
};

// The cells in row order, into cells (rows x columns floats), read in blocks of rows on the
// workers: their range as bound() on each in row order makes it, and how many are NaN, as
// readNpyDataAt gives them for a file.
NpyCells readMatrixView(const MatrixView& view, float* cells, const Workers& workers);

// How many blocks readMatrixViewBlocks hands out.
std::uint64_t matrixViewBlockCount(const MatrixView& view);

// The cells in row order, a block at a time into take, each block converted on some worker in
// any order (take puts them back in order by number, as for readNpyBlocksAt). Returns how many
// cells are NaN.
std::uint64_t readMatrixViewBlocks(const MatrixView& view, const Workers& workers, const NpyCellsTaker& take);

#endif
