/*
 * Reads a matrix in the caller's memory into the cells of a picture. The view is first translated
 * into the reader's own terms, and its size is checked against what can be painted. A matrix to be
 * reduced then goes block by block straight into bins, while one painted cell for cell is read
 * whole. Both ways bound the colours on the way, and a failure prints its line and returns empty
 * cells.
 */
#include "lib/ViewStage.h"

#include <climits>
#include <cstring>
#include <string>

#include "stages/BinsSink.h"
#include "app/Messages.h"
#include "app/StandardStreams.h"
#include "core/Bins.h"
#include "input/formats/MatrixViewReader.h"

namespace {

// Looks at the first byte of a 16-bit 1 in memory: 0 means the high byte comes first.
bool hostIsBigEndian() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

// Native order is settled here, so the reader is told plainly whether the bytes are big-endian.
NpyType npyTypeOf(heatmap::ElementType type, heatmap::ByteOrder order) {
    using heatmap::ElementType;
    const bool big = order == heatmap::ByteOrder::Big || (order == heatmap::ByteOrder::Native && hostIsBigEndian());
    switch (type) {
    case ElementType::Bool: return {NpyType::Kind::Bool, 1, false};
    case ElementType::Int8: return {NpyType::Kind::Signed, 1, big};
    case ElementType::Int16: return {NpyType::Kind::Signed, 2, big};
    case ElementType::Int32: return {NpyType::Kind::Signed, 4, big};
    case ElementType::Int64: return {NpyType::Kind::Signed, 8, big};
    case ElementType::UInt8: return {NpyType::Kind::Unsigned, 1, big};
    case ElementType::UInt16: return {NpyType::Kind::Unsigned, 2, big};
    case ElementType::UInt32: return {NpyType::Kind::Unsigned, 4, big};
    case ElementType::UInt64: return {NpyType::Kind::Unsigned, 8, big};
    case ElementType::Float16: return {NpyType::Kind::Float, 2, big};
    case ElementType::Float32: return {NpyType::Kind::Float, 4, big};
    case ElementType::Float64: break;
    }
    return {NpyType::Kind::Float, 8, big};
}

// The lines that follow the data: every cell missing ends the run, some are counted.
bool reportMissing(std::uint64_t missing, std::uint64_t cells, const char* fileName) {
    if (cells > 0 && missing == cells) {
        printLine(std::string("Every cell of ") + fileName + " is a missing value");
        return false;
    }
    if (missing > 0) printWarning(missingCellsLine(missing, cells));
    return true;
}

// Reduces while reading, so the matrix is never held as floats: each block's cells go from the
// reader to the bins. The parts are numbered by the view's block count before the first block
// arrives.
PictureCells readBins(const MatrixView& view, const Workers& workers, ColorMap& colors, const char* fileName,
                      const PictureShape& picture, const Grid& grid) {
    Bins bins(view.rows, view.columns, grid.binSide, picture.reduction());
    BinParts parts(bins, &colors);
    parts.numberAll(matrixViewBlockCount(view));
    const NpyCellsTaker take = [&](std::uint64_t block, std::uint64_t first, const float* cells, std::uint64_t count) {
        parts.add(block, cells, first, count);
    };
    const std::uint64_t missing = readMatrixViewBlocks(view, workers, take);
    // Missing cells are judged on the matrix's cells, before the bins are finished; result.missing
    // is set by finish.
    if (!reportMissing(missing, view.rows * view.columns, fileName)) return {};
    PictureCells result;
    result.grid = grid;
    result.colors = colors;
    result.values = bins.finish(result.missing);
    return result;
}

// Holds the whole matrix as floats, then leaves any further step to binsOfHeld.
PictureCells readMatrix(const MatrixView& view, const Workers& workers, ColorMap& colors, const char* fileName,
                        const PictureShape& picture) {
    auto values = std::make_unique<Matrix<float>>(static_cast<int>(view.rows), static_cast<int>(view.columns));
    const std::uint64_t cells = view.rows * view.columns;
    // An empty matrix has no row 0 to point to, so the reader gets null with a view of no cells.
    const NpyCells read = readMatrixView(view, cells > 0 ? values->row(0) : nullptr, workers);
    if (!reportMissing(read.missing, cells, fileName)) return {};
    if (read.low <= read.high) {
        colors.bound(read.low);
        colors.bound(read.high);
    }
    PictureCells held;
    held.values = std::move(values);
    held.missing = read.missing;
    held.colors = colors;
    return binsOfHeld(std::move(held), picture);
}

}  // namespace

// Copies the description and not the data: the result points into the caller's memory, which must
// outlive it. The strides are passed on unchanged.
MatrixView internalViewOf(const heatmap::MatrixView& matrix) {
    MatrixView view;
    view.data = static_cast<const unsigned char*>(matrix.data);
    view.type = npyTypeOf(matrix.type, matrix.byteOrder);
    view.rows = matrix.rows;
    view.columns = matrix.columns;
    view.rowStride = matrix.rowStride;
    view.columnStride = matrix.columnStride;
    return view;
}

PictureCells readViewCells(const heatmap::MatrixView& matrix, const Workers& workers, ColorMap& colors,
                           const char* fileName, const PictureShape& picture) {
    // This check comes first because readMatrix casts rows and columns to int, which a larger size
    // would not survive.
    const std::uint64_t most = static_cast<std::uint64_t>(INT_MAX);
    if (matrix.rows > most || matrix.columns > most) {
        printLine(std::string("The matrix of ") + std::to_string(matrix.rows) + " x " + std::to_string(matrix.columns) +
                  " cells is too large: heatmap paints at most " + std::to_string(INT_MAX) + " rows and columns");
        return {};
    }
    if (!picture.fits(matrix.rows, matrix.columns)) {
        printLine(picture.refusal(matrix.rows, matrix.columns, fileName));
        return {};
    }
    const MatrixView view = internalViewOf(matrix);
    const Grid grid = picture.gridOf(view.rows, view.columns);
    // With a bin side of 1 there is nothing to reduce while reading, and an empty matrix has no
    // cells to bin, so both are read whole.
    if (grid.binSide > 1 && view.rows > 0 && view.columns > 0)
        return readBins(view, workers, colors, fileName, picture, grid);
    return readMatrix(view, workers, colors, fileName, picture);
}
