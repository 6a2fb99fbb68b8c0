#include "image/Orientation.h"

#include <algorithm>
#include <cstdint>

namespace {

// Rows at least this many a band, so that a small matrix is turned on one thread.
constexpr std::uint64_t kRowsABand = 64;

// A tile of the transposition: its source rows stay in the cache while each of its columns is
// gathered into a row of the result.
constexpr int kTile = 64;

void turnUpsideDown(Matrix<float>& values, const Workers& workers) {
    const int rows = values.getRows(), columns = values.getColumns();
    if (rows < 2 || columns == 0) return;
    workers.forBands(static_cast<std::uint64_t>(rows / 2), kRowsABand, [&](std::uint64_t begin, std::uint64_t end) {
        for (int i = static_cast<int>(begin); i < static_cast<int>(end); ++i)
            std::swap_ranges(values.row(i), values.row(i) + columns, values.row(rows - 1 - i));
    });
}

// Row r of the result is column r of values, or with upsideDown column columns - 1 - r.
std::unique_ptr<Matrix<float>> transposed(const Matrix<float>& values, bool upsideDown, const Workers& workers) {
    const int rows = values.getRows(), columns = values.getColumns();
    auto result = std::make_unique<Matrix<float>>(columns, rows);
    if (rows == 0 || columns == 0) return result;
    workers.forBands(static_cast<std::uint64_t>(columns), kRowsABand, [&](std::uint64_t begin, std::uint64_t end) {
        const float* from[kTile];
        for (int i0 = 0; i0 < rows; i0 += kTile) {
            const int height = std::min(kTile, rows - i0);
            for (int i = 0; i < height; ++i) from[i] = values.row(i0 + i);
            for (int r = static_cast<int>(begin); r < static_cast<int>(end); ++r) {
                const int column = upsideDown ? columns - 1 - r : r;
                float* to = result->row(r) + i0;
                for (int i = 0; i < height; ++i) to[i] = from[i][column];
            }
        }
    });
    return result;
}

}  // namespace

std::unique_ptr<Matrix<float>> oriented(std::unique_ptr<Matrix<float>> values, const Orientation& orientation,
                                        const Workers& workers) {
    if (orientation.transposed) return transposed(*values, orientation.rowZeroAtBottom, workers);
    if (orientation.rowZeroAtBottom) turnUpsideDown(*values, workers);
    return values;
}
