#include "image/CanvasPng.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "image/EntryStretches.h"
#include "image/PngWriter.h"

namespace {

constexpr std::size_t kMostPaletteColors = 256;

std::uint32_t keyOf(const unsigned char* rgb) { return std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2]; }
std::uint32_t keyOf(ColorBytes color) {
    const unsigned char rgb[] = {color.red, color.green, color.blue};
    return keyOf(rgb);
}

// The colours of an indexed canvas: the missing colour first and of its own, even where a
// decoration has the same bytes, since a tRNS chunk makes an index transparent, not a colour;
// then the entries in the scale's order, so that neighbouring values get neighbouring indices;
// then the rest of the decorations' colours.
struct CanvasPalette {
    std::vector<ColorBytes> colors;
    int missingIndex = -1;
    unsigned char entryIndex[ColorMap::kEntries] = {};
    std::unordered_map<std::uint32_t, unsigned char> indexOfColor;
};

std::optional<CanvasPalette> paletteOf(const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors,
                                       const ColorTable& table, const std::optional<PngMissing>& missing) {
    CanvasPalette palette;
    if (missing) {
        palette.missingIndex = 0;
        palette.colors.push_back(missing->color);
    }
    const auto add = [&palette](ColorBytes color) {
        const std::uint32_t key = keyOf(color);
        if (palette.indexOfColor.count(key)) return true;
        if (palette.colors.size() == kMostPaletteColors) return false;
        palette.indexOfColor[key] = static_cast<unsigned char>(palette.colors.size());
        palette.colors.push_back(color);
        return true;
    };
    // A bar shows every entry; without one, only the entries the cells use are in the canvas.
    bool used[ColorMap::kEntries] = {};
    if (canvas.bar()) {
        for (bool& entry : used) entry = true;
    } else {
        for (int i = 0; i < values.getRows() && values.getColumns() > 0; ++i) {
            const float* row = values.row(i);
            forEachEntry(row, values.getColumns(), colors, [&](int j, unsigned char k) { used[k] |= row[j] == row[j]; });
        }
    }
    for (int k = 0; k < ColorMap::kEntries; ++k) {
        if (!used[k]) continue;
        const ColorBytes entry = table.entries[static_cast<std::size_t>(k)];
        if (!add(entry)) return std::nullopt;
        palette.entryIndex[k] = palette.indexOfColor[keyOf(entry)];
    }
    for (const ColorBytes& color : canvas.decorationColors())
        if (!add(color)) return std::nullopt;
    return palette;
}

// The picture's part of canvas row row, cell by cell: put(column, entry, missing) for the first
// of each cell's pixelsPerCell columns on the canvas.
template <typename Put>
void forEachCell(const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors, int pixelsPerCell, int row,
                 Put put) {
    const CanvasBox& box = canvas.picture();
    if (box.width == 0 || !box.holdsRow(row)) return;
    const float* cells = values.row((row - box.top) / pixelsPerCell);
    forEachEntry(cells, values.getColumns(), colors, [&](int j, unsigned char k) {
        put(box.left + j * pixelsPerCell, k, cells[j] != cells[j]);
    });
}

}  // namespace

void writeCanvasPng(std::ostream& out, const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors,
                    const ColorTable& table, std::optional<PngMissing> missing, int pixelsPerCell) {
    const int width = canvas.getWidth(), height = canvas.getHeight();
    const CanvasBox& box = canvas.picture();
    const std::size_t n = static_cast<std::size_t>(pixelsPerCell);
    const PngWriter writer;
    if (const std::optional<CanvasPalette> palette = paletteOf(canvas, values, colors, table, missing)) {
        std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(width));
        const std::optional<int> transparent =
            missing && missing->transparent ? std::optional<int>(palette->missingIndex) : std::nullopt;
        writer.writeIndexed(out, width, height, palette->colors, transparent, [&](int row, unsigned char* indices) {
            canvas.paintRow(row, ByteOrder::Rgb, rgb.data());
            // The decorations' colours by their bytes, through the last one looked up: most of a
            // row is runs of white, or of the bar's entry.
            std::uint32_t lastKey = keyOf(rgb.data()) ^ 1;
            unsigned char lastIndex = 0;
            const bool picturesRow = box.width > 0 && box.holdsRow(row);
            for (int c = 0; c < width; ++c) {
                if (picturesRow && c >= box.left && c < box.left + box.width) continue;
                const std::uint32_t key = keyOf(rgb.data() + 3 * static_cast<std::size_t>(c));
                if (key != lastKey) {
                    lastKey = key;
                    lastIndex = palette->indexOfColor.at(key);
                }
                indices[c] = lastIndex;
            }
            forEachCell(canvas, values, colors, pixelsPerCell, row, [&](int column, unsigned char k, bool isMissing) {
                const int index = isMissing && palette->missingIndex >= 0 ? palette->missingIndex : palette->entryIndex[k];
                std::memset(indices + column, index, n);
            });
        });
        return;
    }
    writer.writeTrueColor(out, width, height, [&](int row, unsigned char* pixels) {
        canvas.paintRow(row, ByteOrder::Rgb, pixels);
        forEachCell(canvas, values, colors, pixelsPerCell, row, [&](int column, unsigned char k, bool isMissing) {
            const ColorBytes c = isMissing && missing ? missing->color : table.entries[k];
            for (std::size_t m = 0; m < n; ++m) {
                unsigned char* pixel = pixels + 3 * (static_cast<std::size_t>(column) + m);
                pixel[0] = c.red;
                pixel[1] = c.green;
                pixel[2] = c.blue;
            }
        });
    });
}
