#include "image/PngPicture.h"

#include <cstring>
#include <vector>

#include "image/EntryStretches.h"
#include "image/PngWriter.h"

void writePngPicture(std::ostream& out, const Matrix<float>& values, const ColorMap& colors, const ColorTable& table,
                     std::optional<PngMissing> missing, int pixelsPerCell) {
    const int rows = values.getRows(), columns = values.getColumns();
    const std::size_t n = static_cast<std::size_t>(pixelsPerCell);
    // Palette index of each entry. Without missing cells, the entries are the palette; with
    // them, the missing colour and the entries the picture uses, if that fits.
    unsigned char paletteIndex[ColorMap::kEntries];
    std::vector<ColorBytes> palette;
    int missingIndex = -1;
    if (!missing) {
        for (int k = 0; k < ColorMap::kEntries; ++k) paletteIndex[k] = static_cast<unsigned char>(k);
        palette.assign(table.entries.begin(), table.entries.end());
    } else {
        // The missing colour first: a tRNS chunk holds the entries up to the transparent one.
        missingIndex = 0;
        palette.push_back(missing->color);
        bool used[ColorMap::kEntries] = {};
        for (int i = 0; i < rows; ++i) {
            const float* row = values.row(i);
            forEachEntry(row, columns, colors, [&](int j, unsigned char k) { used[k] |= row[j] == row[j]; });
        }
        for (int k = 0; k < ColorMap::kEntries; ++k) {
            if (!used[k]) continue;
            paletteIndex[k] = static_cast<unsigned char>(palette.size());
            palette.push_back(table.entries[static_cast<std::size_t>(k)]);
        }
    }
    const int width = columns * pixelsPerCell, height = rows * pixelsPerCell;
    const PngWriter writer;
    if (palette.size() <= static_cast<std::size_t>(ColorMap::kEntries)) {
        writer.writeIndexed(out, width, height, palette,
                            missing && missing->transparent ? std::optional<int>(missingIndex) : std::nullopt,
                            [&](int row, unsigned char* pixels) {
                                const float* cells = values.row(row / pixelsPerCell);
                                forEachEntry(cells, columns, colors, [&](int j, unsigned char k) {
                                    const int index = cells[j] == cells[j] ? paletteIndex[k] : missingIndex;
                                    std::memset(pixels + static_cast<std::size_t>(j) * n, index, n);
                                });
                            });
        return;
    }
    writer.writeTrueColor(out, width, height, [&](int row, unsigned char* pixels) {
        const float* cells = values.row(row / pixelsPerCell);
        forEachEntry(cells, columns, colors, [&](int j, unsigned char k) {
            const ColorBytes c = cells[j] == cells[j] ? table.entries[k] : missing->color;
            for (std::size_t m = 0; m < n; ++m) {
                unsigned char* pixel = pixels + 3 * (static_cast<std::size_t>(j) * n + m);
                pixel[0] = c.red;
                pixel[1] = c.green;
                pixel[2] = c.blue;
            }
        });
    });
}
