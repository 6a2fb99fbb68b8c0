#include "image/Paint.h"

#include <cstdint>

EntryBytes entryBytes(const ColorMap& colors) {
    EntryBytes table{};
    for (int k = 0; k < ColorMap::kEntries; ++k) {
        const ColorBytes bytes = toBytes(colors.entry(k));
        table.red[k] = bytes.red;
        table.green[k] = bytes.green;
        table.blue[k] = bytes.blue;
    }
    return table;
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

void paint(const Matrix<float>& values, const ColorMap& colors, BitmapImage& picture) {
    paint(values, colors, Palette{entryBytes(colors), std::nullopt}, picture);
}

void paint(const Matrix<float>& values, const ColorMap& colors, const Palette& palette, BitmapImage& picture) {
    const int rows = values.getRows();
    const int columns = values.getColumns();
    if (rows == 0 || columns == 0) return;   // no pixels, and no row buffers sized for a picture of none
    const EntryBytes& table = palette.entries;
    // Indices for a stretch of a row at a time: a buffer of the whole row would grow with the
    // width, and a picture one row high may be a billion pixels wide.
    constexpr int kStretch = 4096;
    unsigned char indices[kStretch];
    for (int i = 0; i < rows; ++i) {
        const float* valueRow = values.row(i);
        const int planeRow = rows - 1 - i;   // row i counts from the top, plane rows from the bottom
        unsigned char* red = picture.redPlane().row(planeRow);
        unsigned char* green = picture.greenPlane().row(planeRow);
        unsigned char* blue = picture.bluePlane().row(planeRow);
        for (int start = 0; start < columns; start += kStretch) {
            const int count = columns - start < kStretch ? columns - start : kStretch;
            colors.indicesOf(valueRow + start, static_cast<std::size_t>(count), indices);
            paintStretch(table, indices, count, red + start, green + start, blue + start);
            if (palette.missing)
                paintMissing(valueRow + start, count, *palette.missing, red + start, green + start, blue + start);
        }
    }
}
