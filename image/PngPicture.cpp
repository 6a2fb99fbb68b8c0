#include "image/PngPicture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/EntryStretches.h"
#include "image/PngEncoder.h"

namespace {

std::uint32_t keyOf(ColorBytes c) { return std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue; }

// The first colour from preferred on (0xRRGGBB, wrapping round) that no used entry has.
ColorBytes unusedColor(const ColorTable& table, const bool* used, ColorBytes preferred) {
    std::vector<std::uint32_t> taken;
    for (int k = 0; k < ColorMap::kEntries; ++k)
        if (used[k]) taken.push_back(keyOf(table.entries[static_cast<std::size_t>(k)]));
    std::sort(taken.begin(), taken.end());
    for (std::uint32_t candidate = keyOf(preferred);; candidate = (candidate + 1) & 0xFFFFFFu) {
        if (!std::binary_search(taken.begin(), taken.end(), candidate))
            return {static_cast<unsigned char>(candidate >> 16), static_cast<unsigned char>(candidate >> 8),
                    static_cast<unsigned char>(candidate)};
    }
}

}  // namespace

void writePngPicture(std::ostream& out, const Matrix<float>& values, const ColorMap& colors, const ColorTable& table,
                     std::optional<PngMissing> missing, int pixelsPerCell, const Workers& workers,
                     const PngPieces& pieces) {
    const int rows = values.getRows(), columns = values.getColumns();
    // Palette index of each entry. Without missing cells, the entries are the palette; with
    // them, the missing colour and the entries the picture uses, if that fits.
    unsigned char paletteIndex[ColorMap::kEntries];
    bool used[ColorMap::kEntries] = {};   // by a cell that is not missing
    std::vector<ColorBytes> palette;
    int missingIndex = -1;
    if (!missing) {
        for (int k = 0; k < ColorMap::kEntries; ++k) paletteIndex[k] = static_cast<unsigned char>(k);
        palette.assign(table.entries.begin(), table.entries.end());
    } else {
        // The missing colour first: a tRNS chunk holds the entries up to the transparent one.
        missingIndex = 0;
        palette.push_back(missing->color);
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
    const PngEncoder encoder(workers, pieces);
    // The cells under pixels [first, first + count) of a line, and each one's pixels among them.
    const auto forEachCell = [&](int row, int first, int count, auto use) {
        const float* cells = values.row(row / pixelsPerCell);
        const int firstCell = first / pixelsPerCell, endCell = (first + count - 1) / pixelsPerCell + 1;
        forEachEntry(cells + firstCell, endCell - firstCell, colors, [&](int j, unsigned char k) {
            const int cell = firstCell + j;
            const int from = std::max(cell * pixelsPerCell, first);
            const int to = std::min((cell + 1) * pixelsPerCell, first + count);
            use(cells[cell] == cells[cell], k, static_cast<std::size_t>(from - first), static_cast<std::size_t>(to - from));
        });
    };
    if (palette.size() <= static_cast<std::size_t>(ColorMap::kEntries)) {
        encoder.writeIndexed(out, width, height, palette,
                             missing && missing->transparent ? std::optional<int>(missingIndex) : std::nullopt,
                             [&](int row, int first, int count, unsigned char* pixels) {
                                 if (!missing && pixelsPerCell == 1) {   // the entries are the palette
                                     colors.indicesOf(values.row(row) + first, static_cast<std::size_t>(count), pixels);
                                     return;
                                 }
                                 forEachCell(row, first, count, [&](bool present, unsigned char k, std::size_t at,
                                                                    std::size_t span) {
                                     const int index = present ? paletteIndex[k] : missingIndex;
                                     if (span == 1) pixels[at] = static_cast<unsigned char>(index);
                                     else std::memset(pixels + at, index, span);
                                 });
                             });
        return;
    }
    // Transparent missing cells take a colour no other pixel has, which tRNS makes the key: three
    // bytes a pixel, where an alpha channel would take four.
    const std::optional<ColorBytes> key = missing->transparent ? std::optional(unusedColor(table, used, missing->color))
                                                               : std::nullopt;
    const ColorBytes missingPixel = key ? *key : missing->color;
    encoder.writeTrueColor(out, width, height, [&](int row, int first, int count, unsigned char* pixels) {
        forEachCell(row, first, count, [&](bool present, unsigned char k, std::size_t at, std::size_t span) {
            const ColorBytes c = present ? table.entries[k] : missingPixel;
            for (unsigned char* pixel = pixels + 3 * at; pixel < pixels + 3 * (at + span); pixel += 3) {
                pixel[0] = c.red;
                pixel[1] = c.green;
                pixel[2] = c.blue;
            }
        });
    }, key);
}
