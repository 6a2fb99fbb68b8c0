#include "image/CanvasPng.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "image/EntryStretches.h"
#include "image/PictureMarks.h"
#include "image/PngEncoder.h"

namespace {

constexpr std::size_t kMostPaletteColors = 256;

std::uint32_t keyOf(const unsigned char* rgb) { return std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2]; }
std::uint32_t keyOf(ColorBytes color) {
    const unsigned char rgb[] = {color.red, color.green, color.blue};
    return keyOf(rgb);
}

// NaN, the one value unequal to itself, is a missing cell.
bool isMissing(float cell) { return cell != cell; }

using UsedEntries = std::array<bool, ColorMap::kEntries>;

// The entries the cells that are not missing have.
UsedEntries usedEntries(const Matrix<float>& values, const ColorMap& colors) {
    UsedEntries used{};
    for (int i = 0; i < values.getRows() && values.getColumns() > 0; ++i) {
        const float* row = values.row(i);
        forEachEntry(row, values.getColumns(), colors, [&](int j, unsigned char k) { used[k] |= !isMissing(row[j]); });
    }
    return used;
}

// The colours of an indexed file (see writeCanvasPng in the header for their order).
struct CanvasPalette {
    std::vector<ColorBytes> colors;
    int missingIndex = -1;
    unsigned char entryIndex[ColorMap::kEntries] = {};
    bool entriesAreIndices = false;   // entryIndex[k] is k for every k: the entries go out as they are
    std::unordered_map<std::uint32_t, unsigned char> indexOfColor;   // of the decorations' colours
};

std::optional<CanvasPalette> picturePalette(const ColorTable& table, const std::optional<PngMissing>& missing,
                                            const UsedEntries& used) {
    CanvasPalette palette;
    if (!missing) {
        palette.colors.assign(table.entries.begin(), table.entries.end());
        for (int k = 0; k < ColorMap::kEntries; ++k) palette.entryIndex[k] = static_cast<unsigned char>(k);
        palette.entriesAreIndices = true;
        return palette;
    }
    palette.missingIndex = 0;
    palette.colors.push_back(missing->color);
    for (int k = 0; k < ColorMap::kEntries; ++k) {
        if (!used[static_cast<std::size_t>(k)]) continue;
        if (palette.colors.size() == kMostPaletteColors) return std::nullopt;
        palette.entryIndex[k] = static_cast<unsigned char>(palette.colors.size());
        palette.colors.push_back(table.entries[static_cast<std::size_t>(k)]);
    }
    return palette;
}

std::optional<CanvasPalette> decoratedPalette(const Canvas& canvas, const ColorTable& table,
                                              const std::optional<PngMissing>& missing, const UsedEntries& used) {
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
    for (int k = 0; k < ColorMap::kEntries; ++k) {
        if (!used[static_cast<std::size_t>(k)]) continue;
        const ColorBytes entry = table.entries[static_cast<std::size_t>(k)];
        if (!add(entry)) return std::nullopt;
        palette.entryIndex[k] = palette.indexOfColor[keyOf(entry)];
    }
    for (const ColorBytes& color : canvas.decorationColors())
        if (!add(color)) return std::nullopt;
    palette.entriesAreIndices = true;
    for (int k = 0; k < ColorMap::kEntries; ++k) palette.entriesAreIndices &= palette.entryIndex[k] == k;
    return palette;
}

// The columns [from, to) of the picture's box that a stretch [first, first + count) of canvas
// row row crosses, and the cells on that row; from == to where it crosses none.
struct BoxStretch {
    int from = 0, to = 0;
    const float* cells = nullptr;   // the cell under column box.left
};

BoxStretch boxStretch(const Canvas& canvas, const Matrix<float>& values, int pixelsPerCell, int row, int first,
                      int count) {
    const CanvasBox& box = canvas.picture();
    if (box.width == 0 || !box.holdsRow(row)) return {};
    const int from = std::max(first, box.left), to = std::min(first + count, box.left + box.width);
    if (from >= to) return {};
    return {from, to, values.row((row - box.top) / pixelsPerCell)};
}

// The cells of a stretch: use(isMissing, entry, at, span) for each cell, whose pixels there are
// [at, at + span), counted from first. A cell cut by either end of the stretch has only its
// pixels inside it.
template <typename Use>
void forEachCell(const Canvas& canvas, const ColorMap& colors, int pixelsPerCell, const BoxStretch& stretch,
                 int first, Use use) {
    // Columns counted from the box's left edge, in locals: the inner lambda holds copies, which
    // stay in registers across the stores the painting makes (EntryStretches says why).
    const int left = canvas.picture().left;
    const int start = stretch.from - left, end = stretch.to - left, offset = left - first;
    const float* cells = stretch.cells;
    const int firstCell = start / pixelsPerCell, endCell = (end - 1) / pixelsPerCell + 1;
    forEachEntry(cells + firstCell, endCell - firstCell, colors, [=](int j, unsigned char k) {
        const int cell = firstCell + j;
        // Within the box, which is the cells' columns times pixelsPerCell: no int overflows.
        const int from = std::max(cell * pixelsPerCell, start);
        const int to = std::min((cell + 1) * pixelsPerCell, end);
        const int at = from + offset;   // from the stretch's first column, which lies at or left of it
        use(isMissing(cells[cell]), k, static_cast<std::size_t>(at), static_cast<std::size_t>(to - from));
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

// The palette indices of the cells of a stretch. A cell a pixel wide takes its entry from the
// lookup of the whole stretch, which then goes out as it is when the entries are the indices
// and no cell can be missing (a picture alone without missing cells: the hot path).
void cellIndices(const Canvas& canvas, const ColorMap& colors, const CanvasPalette& palette, int pixelsPerCell,
                 const BoxStretch& stretch, int first, unsigned char* indices) {
    if (pixelsPerCell == 1) {
        const float* cells = stretch.cells + (stretch.from - canvas.picture().left);
        unsigned char* out = indices + (stretch.from - first);
        const std::size_t count = static_cast<std::size_t>(stretch.to - stretch.from);
        colors.indicesOf(cells, count, out);
        if (palette.entriesAreIndices && palette.missingIndex < 0) return;
        for (std::size_t j = 0; j < count; ++j)
            out[j] = isMissing(cells[j]) && palette.missingIndex >= 0 ? static_cast<unsigned char>(palette.missingIndex)
                                                                      : palette.entryIndex[out[j]];
        return;
    }
    const unsigned char* entryIndex = palette.entryIndex;
    const int missingIndex = palette.missingIndex;
    forEachCell(canvas, colors, pixelsPerCell, stretch, first,
                [=](bool missing, unsigned char k, std::size_t at, std::size_t span) {
                    const int index = missing && missingIndex >= 0 ? missingIndex : entryIndex[k];
                    if (span == 1) indices[at] = static_cast<unsigned char>(index);
                    else std::memset(indices + at, index, span);
                });
}

// The colours of every pixel but the missing cells': the used entries and, on a canvas, what
// the decorations and the marks paint.
std::vector<std::uint32_t> paintedKeys(const Canvas& canvas, const ColorTable& table, const UsedEntries& used) {
    std::vector<ColorBytes> cells;
    for (int k = 0; k < ColorMap::kEntries; ++k)
        if (used[static_cast<std::size_t>(k)]) cells.push_back(table.entries[static_cast<std::size_t>(k)]);
    std::vector<std::uint32_t> keys;
    keys.reserve(cells.size());
    for (const ColorBytes& color : cells) keys.push_back(keyOf(color));
    if (!canvas.isPictureAlone())
        for (const ColorBytes& color : canvas.decorationColors()) keys.push_back(keyOf(color));
    if (const PictureMarks* marks = canvas.marks())
        for (const ColorBytes& color : marks->paintedColors(cells)) keys.push_back(keyOf(color));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The first colour from preferred on (0xRRGGBB, wrapping round) that taken (sorted) lacks.
ColorBytes unusedColor(const std::vector<std::uint32_t>& taken, ColorBytes preferred) {
    for (std::uint32_t candidate = keyOf(preferred);; candidate = (candidate + 1) & 0xFFFFFFu) {
        if (!std::binary_search(taken.begin(), taken.end(), candidate))
            return {static_cast<unsigned char>(candidate >> 16), static_cast<unsigned char>(candidate >> 8),
                    static_cast<unsigned char>(candidate)};
    }
}

}  // namespace

void writeCanvasPng(std::ostream& out, const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors,
                    const ColorTable& table, std::optional<PngMissing> missing, int pixelsPerCell,
                    const Workers& workers, const PngPieces& pieces) {
    const PngEncoder encoder(workers, pieces);
    const bool alone = canvas.isPictureAlone();
    // A pass over every cell, only where the palette needs it: a bar shows every entry, and the
    // picture alone without missing cells has them all.
    UsedEntries used{};
    if (alone ? missing.has_value() : !canvas.bar()) used = usedEntries(values, colors);
    else used.fill(true);
    // Text blended into the cells makes colours of its own: such a file is true colour.
    const std::optional<CanvasPalette> palette =
        canvas.marks()  ? std::nullopt
        : alone         ? picturePalette(table, missing, used)
                        : decoratedPalette(canvas, table, missing, used);
    const auto stretchOf = [&](int row, int first, int count) {
        return boxStretch(canvas, values, pixelsPerCell, row, first, count);
    };
    if (palette) {
        const PngPixels indicesOf = [&](int row, int first, int count, unsigned char* indices) {
            if (!alone) decorationIndices(canvas, *palette, row, first, count, indices);
            const BoxStretch stretch = stretchOf(row, first, count);
            if (stretch.from < stretch.to)
                cellIndices(canvas, colors, *palette, pixelsPerCell, stretch, first, indices);
        };
        const bool transparent = missing && missing->transparent;
        encoder.writeIndexed(out, canvas.getWidth(), canvas.getHeight(), palette->colors,
                             transparent ? std::optional<int>(palette->missingIndex) : std::nullopt, indicesOf);
        return;
    }
    // Missing cells transparent on a canvas too: their colour is made one that no other pixel
    // has (the marks' blends and the decorations' included), which the tRNS chunk keys.
    const std::optional<ColorBytes> key = missing && missing->transparent
                                              ? std::optional(unusedColor(paintedKeys(canvas, table, used), missing->color))
                                              : std::nullopt;
    const PngPixels pixelsOf = [&](int row, int first, int count, unsigned char* pixels) {
        if (!alone) canvas.paintRow(row, ByteOrder::Rgb, first, count, pixels);
        const BoxStretch stretch = stretchOf(row, first, count);
        if (stretch.from >= stretch.to) return;
        forEachCell(canvas, colors, pixelsPerCell, stretch, first,
                    [&](bool isMissingCell, unsigned char k, std::size_t at, std::size_t span) {
                        const ColorBytes c = isMissingCell && missing ? (key ? *key : missing->color) : table.entries[k];
                        for (unsigned char* pixel = pixels + 3 * at; pixel < pixels + 3 * (at + span); pixel += 3) {
                            pixel[0] = c.red;
                            pixel[1] = c.green;
                            pixel[2] = c.blue;
                        }
                    });
        if (const PictureMarks* marks = canvas.marks()) {
            const CanvasBox& box = canvas.picture();
            marks->paintOver(row - box.top, ByteOrder::Rgb, stretch.from - box.left, stretch.to - stretch.from,
                             pixels + 3 * static_cast<std::size_t>(stretch.from - first));
        }
    };
    encoder.writeTrueColor(out, canvas.getWidth(), canvas.getHeight(), pixelsOf, key);
}

void writePngPicture(std::ostream& out, const Matrix<float>& values, const ColorMap& colors, const ColorTable& table,
                     std::optional<PngMissing> missing, int pixelsPerCell, const Workers& workers,
                     const PngPieces& pieces) {
    const Canvas canvas = Canvas::pictureAlone(values.getColumns() * pixelsPerCell, values.getRows() * pixelsPerCell);
    writeCanvasPng(out, canvas, values, colors, table, missing, pixelsPerCell, workers, pieces);
}
