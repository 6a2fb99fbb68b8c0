// writePngPicture: a heat map's PNG file holds the pixels of its BMP file, top line first,
// indexed with the table's entries in their order (and the missing colour first when cells are
// missing), true colour when those take more than 256 palette entries.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "colormap/ColorTables.h"
#include "core/Workers.h"
#include "image/CanvasPng.h"
#include "image/Paint.h"
#include "support/Floats.h"
#include "support/NamedCase.h"
#include "support/PngFiles.h"

namespace {

enum class Missing { None, Opaque, Transparent };

struct PictureCase : NamedCase {
    int rows, columns, pixelsPerCell;
    int nanEvery;   // every nanEvery-th cell is NaN; 0 for none
    Missing missing;
    int entries;    // the cells rise through entries 0 to entries - 1, row by row
    int colorType;  // what the file must be: 3 indexed, 2 true colour
};

const PictureCase kPictureCases[] = {
    {"OneCell", 1, 1, 1, 0, Missing::None, 256, 3},
    {"OneMissingCell", 1, 1, 2, 1, Missing::Transparent, 256, 3},
    {"Enlarged", 3, 5, 3, 0, Missing::None, 256, 3},
    {"MissingOpaque", 5, 7, 2, 7, Missing::Opaque, 256, 3},
    {"MissingTransparent", 5, 7, 1, 7, Missing::Transparent, 256, 3},
    // The lookup goes a stretch of 4096 cells at a time; entries 196 to 199 lie beyond the first.
    {"WiderThanAStretch", 1, 4200, 1, 7, Missing::Opaque, 200, 3},
    {"EveryEntry", 3, 300, 1, 0, Missing::None, 256, 3},
    {"EveryEntryAndMissing", 3, 300, 2, 7, Missing::Opaque, 256, 2},
    // True colour with a colour key: the missing colour, which no entry of hot has, made
    // transparent by tRNS.
    {"EveryEntryAndMissingTransparent", 3, 300, 1, 7, Missing::Transparent, 256, 2},
    {"TrueColourWiderThanAStretch", 1, 4200, 1, 7, Missing::Opaque, 256, 2},
};

class PngPicture : public ::testing::TestWithParam<PictureCase> {};

std::tuple<int, int, int> asTuple(const ColorBytes& color) { return {color.red, color.green, color.blue}; }

// Cell k (counted row by row) holds a value of entry k * entries / cells on the scale 0 to 255,
// so that neighbouring cells, and rows, differ, and each entry is held by one run of cells; NaN
// where the case says. An entry's run is at least three cells wherever NaN is every seventh, so
// that every entry is still in use.
void fillCells(const PictureCase& c, Matrix<float>& values, ColorMap& colors) {
    colors.bound(0.0f);
    colors.bound(255.0f);
    const int cells = c.rows * c.columns;
    for (int i = 0; i < c.rows; ++i)
        for (int j = 0; j < c.columns; ++j) {
            const int k = i * c.columns + j;
            const int entry = k * c.entries / cells;
            // Half a step up, so that rounding cannot move the value into the entry below.
            values.get(i, j) = c.nanEvery > 0 && k % c.nanEvery == c.nanEvery - 1 ? kNaN
                               : entry == 255                                  ? 255.0f
                                                                               : float(entry) + 0.5f;
        }
}

}  // namespace

TEST_P(PngPicture, HoldsTheBmpPixelsTopLineFirst) {
    const PictureCase& c = GetParam();
    const ColorTable table = *findColorTable("plasma");
    Matrix<float> values(c.rows, c.columns);
    ColorMap colors;
    fillCells(c, values, colors);
    const ColorBytes grey{90, 91, 92};
    const std::optional<PngMissing> missing =
        c.missing == Missing::None ? std::nullopt : std::optional<PngMissing>(PngMissing{grey, c.missing == Missing::Transparent});
    const int n = c.pixelsPerCell;
    BitmapImage bmp(c.rows * n, c.columns * n);
    paint(values, colors, Palette{entryBytes(table), missing ? std::optional<ColorBytes>(grey) : std::nullopt}, n, bmp);

    // On three workers in pieces of 100 bytes, so that the pictures of many cells take many.
    std::ostringstream out;
    const Workers workers(3);
    writePngPicture(out, values, colors, table, missing, n, workers, PngPieces{100});
    DecodedPng png;
    ASSERT_TRUE(decodePng(out.str(), png));
    ASSERT_EQ(png.colorType, c.colorType);
    ASSERT_EQ(png.width, c.columns * n);
    ASSERT_EQ(png.height, c.rows * n);
    const bool transparent = c.missing == Missing::Transparent;
    // The pixels may take several IDAT chunks; only PLTE and tRNS are looked for.
    const std::string chunks = chunkTypes(png);
    EXPECT_EQ(chunks.find("PLTE") != std::string::npos, c.colorType == 3) << chunks;
    EXPECT_EQ(chunks.find("tRNS") != std::string::npos, transparent) << chunks;
    if (transparent && c.colorType == 3) {
        EXPECT_EQ(hex(png.transparency), "00") << "palette entry 0, the missing colour, alone";
    }
    if (transparent && c.colorType == 2) {
        EXPECT_EQ(hex(png.transparency), "00 5A 00 5B 00 5C") << "the missing colour as the key";
    }

    // The palette index each entry was given: without missing cells the entry itself; with them
    // 0 is the missing colour and the entries follow in their order, so that neighbouring values
    // keep neighbouring indices, which is what the row filters make the most of.
    std::map<int, int> indexOfEntry;
    for (int r = 0; r < png.height; ++r)
        for (int col = 0; col < png.width; ++col) {
            SCOPED_TRACE(::testing::Message() << "row " << r << ", column " << col);
            const std::size_t p = std::size_t(r) * std::size_t(png.width) + std::size_t(col);
            const int s = png.height - 1 - r;   // plane row 0 is the bottom line
            ASSERT_EQ(asTuple(png.pixels[p]),
                      std::make_tuple(int(bmp.redPlane().get(s, col)), int(bmp.greenPlane().get(s, col)),
                                      int(bmp.bluePlane().get(s, col))));
            if (c.colorType != 3) continue;
            const float value = values.get(r / n, col / n);
            if (value != value && missing) {
                ASSERT_EQ(png.indices[p], 0);
                continue;
            }
            const int entry = colors.indexOf(value);
            if (!missing) {
                ASSERT_EQ(png.indices[p], entry);
            }
            const auto known = indexOfEntry.emplace(entry, png.indices[p]).first;
            ASSERT_EQ(known->second, png.indices[p]) << "entry " << entry << " has two indices";
        }
    if (missing) {   // the entries in use follow the missing colour, lowest first
        int previous = 0;
        for (const auto& [entry, index] : indexOfEntry) {
            EXPECT_EQ(index, previous + 1) << "entry " << entry;
            previous = index;
        }
    }
    if (c.colorType != 3) return;
    EXPECT_EQ(png.palette.size(), 3 * (missing ? indexOfEntry.size() + 1 : 256u));
    if (c.rows * c.columns >= c.entries) {
        EXPECT_EQ(indexOfEntry.size(), std::size_t(c.entries)) << "the cells reach every entry they rise through";
    }
}

INSTANTIATE_TEST_SUITE_P(Heatmaps, PngPicture, ::testing::ValuesIn(kPictureCases), CaseName());
