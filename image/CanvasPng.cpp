#include "image/CanvasPng.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "image/EntryStretches.h"
#include "image/PngEncoder.h"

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

// The cells under columns [first, first + count) of canvas row row, where those cross the
// picture's box: use(isMissing, entry, at, span) for each cell, whose pixels there are
// [at, at + span), counted from first. A cell cut by either end of the stretch has only its
// pixels inside it.
template <typename Use>
void forEachCell(const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors, int pixelsPerCell, int row,
                 int first, int count, Use use) {
    const CanvasBox& box = canvas.picture();
    if (box.width == 0 || !box.holdsRow(row)) return;
    const int from = std::max(first, box.left), to = std::min(first + count, box.left + box.width);
    if (from >= to) return;
    const float* cells = values.row((row - box.top) / pixelsPerCell);
    const int firstCell = (from - box.left) / pixelsPerCell, endCell = (to - 1 - box.left) / pixelsPerCell + 1;
    forEachEntry(cells + firstCell, endCell - firstCell, colors, [&](int j, unsigned char k) {
        const int cell = firstCell + j;
        // Within the box, which is the cells' columns times pixelsPerCell: no int overflows.
        const int left = std::max(box.left + cell * pixelsPerCell, from);
        const int right = std::min(box.left + (cell + 1) * pixelsPerCell, to);
        use(cells[cell] != cells[cell], k, static_cast<std::size_t>(left - first), static_cast<std::size_t>(right - left));
    });
}

// The columns of [first, end) that lie outside the picture's box on row row, as one or two
// stretches: use(from, to) for each that is not empty.
template <typename Use>
void forEachDecorationStretch(const CanvasBox& box, int row, int first, int end, Use use) {
    if (box.width == 0 || !box.holdsRow(row)) {
        if (first < end) use(first, end);
        return;
    }
    if (first < std::min(end, box.left)) use(first, std::min(end, box.left));
    if (std::max(first, box.left + box.width) < end) use(std::max(first, box.left + box.width), end);
}

// The most decoration pixels painted at once before they are looked up: a buffer on the stack,
// whatever the width of the row.
constexpr int kLookupStretch = 1024;
constexpr std::uint32_t kNoKey = std::uint32_t(1) << 24;   // no colour's: keys have 24 bits

// The palette indices of row row's decorations in columns [first, first + count), into
// indices (column first at indices[0]); the picture's box is left as it is. The decorations
// are painted as colours and looked up by their bytes, through the last one looked up: most of
// a row is runs of white, or of the bar's entry.
void decorationIndices(const Canvas& canvas, const CanvasPalette& palette, int row, int first, int count,
                       unsigned char* indices) {
    unsigned char rgb[3 * kLookupStretch];
    std::uint32_t lastKey = kNoKey;
    unsigned char lastIndex = 0;
    forEachDecorationStretch(canvas.picture(), row, first, first + count, [&](int from, int to) {
        for (int start = from; start < to; start += kLookupStretch) {
            const int length = std::min(kLookupStretch, to - start);
            canvas.paintRow(row, ByteOrder::Rgb, start, length, rgb);
            unsigned char* out = indices + (start - first);
            for (int c = 0; c < length; ++c) {
                const std::uint32_t key = keyOf(rgb + 3 * static_cast<std::size_t>(c));
                if (key != lastKey) {
                    lastKey = key;
                    lastIndex = palette.indexOfColor.at(key);
                }
                out[c] = lastIndex;
            }
        }
    });
}

void writeIndexedCanvas(std::ostream& out, const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors,
                        const CanvasPalette& palette, bool missingTransparent, int pixelsPerCell,
                        const PngEncoder& encoder) {
    const PngPixels indicesOf = [&](int row, int first, int count, unsigned char* indices) {
        decorationIndices(canvas, palette, row, first, count, indices);
        forEachCell(canvas, values, colors, pixelsPerCell, row, first, count,
                    [&](bool isMissing, unsigned char k, std::size_t at, std::size_t span) {
                        const int index =
                            isMissing && palette.missingIndex >= 0 ? palette.missingIndex : palette.entryIndex[k];
                        std::memset(indices + at, index, span);
                    });
    };
    const std::optional<int> transparent = missingTransparent ? std::optional<int>(palette.missingIndex) : std::nullopt;
    encoder.writeIndexed(out, canvas.getWidth(), canvas.getHeight(), palette.colors, transparent, indicesOf);
}

// Missing cells are in the missing colour and opaque, even without --missing-color: unlike the
// picture alone (PngPicture), a true-colour canvas gets no colour key, which would have to be
// a colour that no decoration has either.
void writeTrueColorCanvas(std::ostream& out, const Canvas& canvas, const Matrix<float>& values,
                          const ColorMap& colors, const ColorTable& table, const std::optional<PngMissing>& missing,
                          int pixelsPerCell, const PngEncoder& encoder) {
    const PngPixels pixelsOf = [&](int row, int first, int count, unsigned char* pixels) {
        canvas.paintRow(row, ByteOrder::Rgb, first, count, pixels);
        forEachCell(canvas, values, colors, pixelsPerCell, row, first, count,
                    [&](bool isMissing, unsigned char k, std::size_t at, std::size_t span) {
                        const ColorBytes c = isMissing && missing ? missing->color : table.entries[k];
                        for (unsigned char* pixel = pixels + 3 * at; pixel < pixels + 3 * (at + span); pixel += 3) {
                            pixel[0] = c.red;
                            pixel[1] = c.green;
                            pixel[2] = c.blue;
                        }
                    });
    };
    encoder.writeTrueColor(out, canvas.getWidth(), canvas.getHeight(), pixelsOf);
}

}  // namespace

void writeCanvasPng(std::ostream& out, const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors,
                    const ColorTable& table, std::optional<PngMissing> missing, int pixelsPerCell,
                    const Workers& workers, const PngPieces& pieces) {
    const PngEncoder encoder(workers, pieces);
    if (const std::optional<CanvasPalette> palette = paletteOf(canvas, values, colors, table, missing)) {
        writeIndexedCanvas(out, canvas, values, colors, *palette, missing && missing->transparent, pixelsPerCell,
                           encoder);
        return;
    }
    writeTrueColorCanvas(out, canvas, values, colors, table, missing, pixelsPerCell, encoder);
}
