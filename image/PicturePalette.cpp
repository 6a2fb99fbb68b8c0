/*
 * Gathers a picture's distinct colours and turns its pixels into one-byte indices among them. One
 * table with an entry for each 24-bit colour serves both steps: during the scan of the planes it
 * marks the colours met, and once those are sorted it holds their positions. Rows are then
 * translated by lookup alone, which only reads the table.
 */
#include "image/PicturePalette.h"

#include <algorithm>
#include <new>

namespace {

constexpr std::size_t kColors = std::size_t(1) << 24;

// 0xRRGGBB: the order of these numbers is the palette's order.
std::uint32_t keyOf(unsigned char red, unsigned char green, unsigned char blue) {
    // The largest key, 0xFFFFFF, is kColors - 1, so no colour falls outside the table.
    return std::uint32_t(red) << 16 | std::uint32_t(green) << 8 | blue;
}

}  // namespace

std::optional<PicturePalette> PicturePalette::of(const BitmapImage& picture) {
    const Matrix<unsigned char>& red = picture.redPlane();
    const Matrix<unsigned char>& green = picture.greenPlane();
    const Matrix<unsigned char>& blue = picture.bluePlane();
    const int rows = red.getRows();
    const int columns = red.getColumns();
    if (rows <= 0 || columns <= 0) return std::nullopt;
    PicturePalette result;
    result.indexOfColor.reset(static_cast<unsigned char*>(std::calloc(kColors, 1)));
    if (!result.indexOfColor) throw std::bad_alloc();
    unsigned char* const seen = result.indexOfColor.get();   // 1 for each colour met so far
    std::vector<std::uint32_t> keys;
    keys.reserve(kMaxColors + 1);
    for (int s = 0; s < rows; ++s) {
        const unsigned char* r = red.row(s);
        const unsigned char* g = green.row(s);
        const unsigned char* b = blue.row(s);
        for (int c = 0; c < columns; ++c) {
            const std::uint32_t key = keyOf(r[c], g[c], b[c]);
            if (seen[key]) continue;
            // Reached only by a colour not met before: a picture of exactly 256 colours still
            // passes, and on the 257th the table is freed with result.
            if (keys.size() == std::size_t(kMaxColors)) return std::nullopt;
            seen[key] = 1;
            keys.push_back(key);
        }
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::uint32_t key = keys[k];
        result.palette.push_back({static_cast<unsigned char>(key >> 16), static_cast<unsigned char>(key >> 8),
                                  static_cast<unsigned char>(key)});
        // The mark gives way to the position, at most 255 and so within a byte. This must wait for
        // the end of the scan, since the first colour's 0 would read as not yet met.
        seen[key] = static_cast<unsigned char>(k);
    }
    return result;
}

void PicturePalette::indicesOfRow(const BitmapImage& picture, int row, unsigned char* indices) const {
    // With 10 rows, row 0 is plane row 9 and row 9 is plane row 0.
    const int planeRow = picture.redPlane().getRows() - 1 - row;   // plane rows count from the bottom
    const unsigned char* r = picture.redPlane().row(planeRow);
    const unsigned char* g = picture.greenPlane().row(planeRow);
    const unsigned char* b = picture.bluePlane().row(planeRow);
    const int columns = picture.redPlane().getColumns();
    // A local: indices may alias anything, so the member would be reloaded after every store.
    const unsigned char* const table = indexOfColor.get();
    for (int c = 0; c < columns; ++c) indices[c] = table[keyOf(r[c], g[c], b[c])];
}
