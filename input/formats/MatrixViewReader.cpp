#include "input/formats/MatrixViewReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Cells a block holds: the blocks are cut by the matrix, never by the number of workers, and
// are small enough that a few on each worker stay in its cache.
constexpr std::uint64_t kBlockCells = std::uint64_t(1) << 18;

std::uint64_t cellCount(const MatrixView& view) { return view.rows * view.columns; }

// Widens a range by value as ColorMap::bound does: the first of equal values stays.
void bound(NpyCells& range, float value) {
    if (value > range.high) range.high = value;
    if (value < range.low) range.low = value;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(HEATMAP_PORTABLE)
// Little-endian float32 whose columns lie side by side on a little-endian machine: a row's
// stretch is the cells' own bytes, copied as they are, and only its NaNs are changed after.
bool copiesRows(const MatrixView& view) {
    return view.type.kind == NpyType::Kind::Float && view.type.bytes == 4 && !view.type.bigEndian &&
           view.columnStride == 4;
}
#else
bool copiesRows(const MatrixView&) { return false; }
#endif

// One row's stretch of count cells from element on, into to.
NpyCells convertStretch(const MatrixView& view, NpyElementDecoder decode, const unsigned char* element,
                        std::uint64_t count, float* to, bool withRange) {
    NpyCells cells;
    const bool copied = copiesRows(view);
    if (copied) std::memcpy(to, element, static_cast<std::size_t>(count) * sizeof(float));
    for (std::uint64_t j = 0; j < count; ++j, element += view.columnStride) {
        float value = copied ? to[j] : decode(element);
        if (std::isnan(value)) {
            value = std::numeric_limits<float>::quiet_NaN();
            ++cells.missing;
        } else if (withRange) {
            bound(cells, value);
        }
        to[j] = value;
    }
    return cells;
}

// Converts the cells [first, first + count) in row order into to; their range where withRange.
NpyCells convertBlock(const MatrixView& view, NpyElementDecoder decode, std::uint64_t first, std::uint64_t count,
                      float* to, bool withRange) {
    NpyCells cells;
    std::uint64_t row = first / view.columns, column = first % view.columns;
    for (std::uint64_t k = 0; k < count;) {
        // One row's stretch at a time: the element's address then only moves by the column stride.
        const std::uint64_t stretch = std::min(count - k, view.columns - column);
        const unsigned char* element = view.data + static_cast<std::ptrdiff_t>(row) * view.rowStride +
                                       static_cast<std::ptrdiff_t>(column) * view.columnStride;
        const NpyCells part = convertStretch(view, decode, element, stretch, to + k, withRange);
        if (part.low <= part.high) {
            bound(cells, part.low);
            bound(cells, part.high);
        }
        cells.missing += part.missing;
        k += stretch;
        column = 0;
        ++row;
    }
    return cells;
}

// Runs convert(block, first, count, scratch) for every block, each on some worker, in any
// order; scratch is the worker's own, empty at first.
template <class Convert>
void forEachBlock(const MatrixView& view, const Workers& workers, Convert convert) {
    const std::uint64_t count = cellCount(view), blocks = matrixViewBlockCount(view);
    std::atomic<std::uint64_t> next{0};
    const Workers some(static_cast<int>(std::min<std::uint64_t>(blocks, std::uint64_t(workers.count()))));
    some.run([&](int) {
        std::vector<float> scratch;
        for (std::uint64_t k; (k = next.fetch_add(1)) < blocks;) {
            const std::uint64_t first = k * kBlockCells;
            convert(k, first, std::min(kBlockCells, count - first), scratch);
        }
    });
}

}  // namespace

std::uint64_t matrixViewBlockCount(const MatrixView& view) { return (cellCount(view) + kBlockCells - 1) / kBlockCells; }

NpyCells readMatrixView(const MatrixView& view, float* cells, const Workers& workers) {
    const NpyElementDecoder decode = npyElementDecoder(view.type);
    std::vector<NpyCells> parts(static_cast<std::size_t>(matrixViewBlockCount(view)));
    forEachBlock(view, workers, [&](std::uint64_t block, std::uint64_t first, std::uint64_t count, std::vector<float>&) {
        parts[static_cast<std::size_t>(block)] = convertBlock(view, decode, first, count, cells + first, true);
    });
    // The blocks' ranges in their order: each one's first of equals stays, as in one pass.
    NpyCells read;
    for (const NpyCells& part : parts) {
        if (part.low <= part.high) {
            bound(read, part.low);
            bound(read, part.high);
        }
        read.missing += part.missing;
    }
    return read;
}

std::uint64_t readMatrixViewBlocks(const MatrixView& view, const Workers& workers, const NpyCellsTaker& take) {
    const NpyElementDecoder decode = npyElementDecoder(view.type);
    std::atomic<std::uint64_t> missing{0};
    const std::size_t most = static_cast<std::size_t>(std::min(cellCount(view), kBlockCells));
    forEachBlock(view, workers, [&](std::uint64_t block, std::uint64_t first, std::uint64_t count,
                                    std::vector<float>& buffer) {
        buffer.resize(most);
        missing += convertBlock(view, decode, first, count, buffer.data(), false).missing;
        take(block, first, buffer.data(), count);
    });
    return missing;
}
