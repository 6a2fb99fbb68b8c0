#include "image/Paint.h"

#include <cstdint>
#include <cstring>

#include "image/EntryStretches.h"

EntryBytes entryBytes(const ColorTable& table) {
    EntryBytes bytes{};
    for (int k = 0; k < ColorMap::kEntries; ++k) {
        bytes.red[k] = table.entries[static_cast<std::size_t>(k)].red;
        bytes.green[k] = table.entries[static_cast<std::size_t>(k)].green;
        bytes.blue[k] = table.entries[static_cast<std::size_t>(k)].blue;
    }
    return bytes;
}

namespace {

// Bytes in order of significance, the first lowest, whatever the machine's byte order.
void storeEight(unsigned char* to, std::uint64_t bytes) {
    for (int m = 0; m < 8; ++m) to[m] = static_cast<unsigned char>(bytes >> (8 * m));
}

// One stretch of a row: the pixels whose entries are indices[0..count).
void paintStretch(const EntryBytes& table, const unsigned char* indices, int count, unsigned char* red,
                  unsigned char* green, unsigned char* blue) {
    // Eight pixels' bytes of each plane are gathered into one word and stored at once:
    // three stores per eight pixels instead of one per byte.
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        std::uint64_t r = 0, g = 0, b = 0;
        for (int m = 0; m < 8; ++m) {
            const unsigned char k = indices[j + m];
            r |= std::uint64_t(table.red[k]) << (8 * m);
            g |= std::uint64_t(table.green[k]) << (8 * m);
            b |= std::uint64_t(table.blue[k]) << (8 * m);
        }
        storeEight(red + j, r);
        storeEight(green + j, g);
        storeEight(blue + j, b);
    }
    for (; j < count; ++j) {
        const unsigned char k = indices[j];
        red[j] = table.red[k];
        green[j] = table.green[k];
        blue[j] = table.blue[k];
    }
}

// A missing cell's pixel in place of the one its entry gave it.
void paintMissing(const float* values, int count, ColorBytes missing, unsigned char* red, unsigned char* green,
                  unsigned char* blue) {
    for (int j = 0; j < count; ++j) {
        if (values[j] == values[j]) continue;   // not NaN
        red[j] = missing.red;
        green[j] = missing.green;
        blue[j] = missing.blue;
    }
}

}  // namespace

void paint(const Matrix<float>& values, const ColorMap& colors, const Palette& palette, int pixelsPerCell,
           BitmapImage& picture) {
    const int rows = values.getRows();
    const int columns = values.getColumns();
    if (rows == 0 || columns == 0) return;   // no pixels, and no row buffers sized for a picture of none
    const EntryBytes& table = palette.entries;
    const std::size_t n = static_cast<std::size_t>(pixelsPerCell);
    // An enlarged picture's cells are painted a stretch at a time here, then copied n times.
    unsigned char cellRed[kEntryStretch], cellGreen[kEntryStretch], cellBlue[kEntryStretch];
    for (int i = 0; i < rows; ++i) {
        const float* valueRow = values.row(i);
        // Row i counts from the top, plane rows from the bottom; an enlarged cell's rows are the
        // lowest plane row of its band and the n - 1 above it.
        const int planeRow = (rows - 1 - i) * pixelsPerCell;
        unsigned char* red = picture.redPlane().row(planeRow);
        unsigned char* green = picture.greenPlane().row(planeRow);
        unsigned char* blue = picture.bluePlane().row(planeRow);
        // The scalars by value: after a memset the compiler reloads whatever a reference reaches.
        const auto paintCells = [&table, &palette, &cellRed, &cellGreen, &cellBlue, valueRow, red, green, blue,
                                 n](int start, int count, const unsigned char* indices) {
            if (n == 1) {
                paintStretch(table, indices, count, red + start, green + start, blue + start);
                if (palette.missing)
                    paintMissing(valueRow + start, count, *palette.missing, red + start, green + start, blue + start);
                return;
            }
            paintStretch(table, indices, count, cellRed, cellGreen, cellBlue);
            if (palette.missing) paintMissing(valueRow + start, count, *palette.missing, cellRed, cellGreen, cellBlue);
            const std::size_t first = static_cast<std::size_t>(start) * n;
            for (int j = 0; j < count; ++j) {
                const std::size_t at = first + static_cast<std::size_t>(j) * n;
                std::memset(red + at, cellRed[j], n);
                std::memset(green + at, cellGreen[j], n);
                std::memset(blue + at, cellBlue[j], n);
            }
        };
        forEachEntryStretch(valueRow, columns, colors, paintCells);
        const std::size_t rowBytes = static_cast<std::size_t>(columns) * n;
        for (int k = 1; k < pixelsPerCell; ++k) {
            std::memcpy(picture.redPlane().row(planeRow + k), red, rowBytes);
            std::memcpy(picture.greenPlane().row(planeRow + k), green, rowBytes);
            std::memcpy(picture.bluePlane().row(planeRow + k), blue, rowBytes);
        }
    }
}

void paintBmpLines(const Matrix<float>& values, const ColorMap& colors, const Palette& palette, int pixelsPerCell,
                   int first, int count, unsigned char* to) {
    const int rows = values.getRows();
    const int columns = values.getColumns();
    if (rows == 0 || columns == 0) return;
    const std::size_t n = static_cast<std::size_t>(pixelsPerCell);
    const std::size_t pixels = static_cast<std::size_t>(columns) * n;
    const std::size_t lineBytes = paddedRowBytes(static_cast<int>(pixels));
    // A pixel's three bytes as the low bytes of a word: stored four bytes at a time, each
    // pixel's fourth byte overwritten by the next pixel, the last by the padding or the next
    // line (or landing in the byte to has to spare).
    std::uint32_t pixel[ColorMap::kEntries];
    for (int k = 0; k < ColorMap::kEntries; ++k)
        pixel[k] = palette.entries.blue[k] | std::uint32_t(palette.entries.green[k]) << 8 |
                   std::uint32_t(palette.entries.red[k]) << 16;
    const std::uint32_t missing =
        palette.missing ? palette.missing->blue | std::uint32_t(palette.missing->green) << 8 |
                              std::uint32_t(palette.missing->red) << 16
                        : 0;
    const bool hasMissing = palette.missing.has_value();
    for (int line = first; line < first + count; ++line) {
        unsigned char* out = to + static_cast<std::size_t>(line - first) * lineBytes;
        if (line > first && line / pixelsPerCell == (line - 1) / pixelsPerCell) {   // the same cells as the line below
            std::memcpy(out, out - lineBytes, lineBytes);
            continue;
        }
        const float* valueRow = values.row(rows - 1 - line / pixelsPerCell);
        // The scalars by value, as in paint; each stretch works out where its pixels start.
        const auto paintCells = [&pixel, valueRow, out, n, missing, hasMissing](int start, int stretch,
                                                                                 const unsigned char* entries) {
            unsigned char* at = out + 3 * n * static_cast<std::size_t>(start);
            for (int j = 0; j < stretch; ++j) {
                std::uint32_t bytes = pixel[entries[j]];
                if (hasMissing && valueRow[start + j] != valueRow[start + j]) bytes = missing;   // NaN
                for (std::size_t m = 0; m < n; ++m, at += 3) {
                    for (int b = 0; b < 4; ++b) at[b] = static_cast<unsigned char>(bytes >> (8 * b));
                }
            }
        };
        forEachEntryStretch(valueRow, columns, colors, paintCells);
        std::memset(out + 3 * pixels, 0, lineBytes - pixels * 3);
    }
}
