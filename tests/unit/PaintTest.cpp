// Painting a whole matrix at once gives the pixels of the plain way (one lookup per cell or
// pixel), in the planes and straight into a BMP file's lines, enlarged or not, with missing cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "colormap/ColorTables.h"
#include "image/Paint.h"
#include "support/Assertions.h"
#include "support/Floats.h"
#include "support/Images.h"
#include "support/NamedCase.h"

namespace {

// The palette of the program's default picture, with no missing colour.
Palette hotPalette() { return Palette{entryBytes(*findColorTable("hot")), std::nullopt}; }

// Fills values with numbers spread over [-50, 50) and a NaN in about every tenth cell, and
// bounds colors by them.
void fillWithNaN(Matrix<float>& values, ColorMap& colors) {
    std::mt19937 random(unsigned(values.getRows() * 7919 + values.getColumns()));
    std::uniform_real_distribution<float> inside(-50.0f, 50.0f);
    for (int i = 0; i < values.getRows(); ++i)
        for (int j = 0; j < values.getColumns(); ++j) {
            values.get(i, j) = random() % 10 == 0 ? kNaN : inside(random);
            colors.bound(values.get(i, j));
        }
}

// The plain way with a table and a missing colour: every pixel looked up on its own, from the
// cell it lies in, and stored at its plane row (counted from the bottom).
void paintPixelByPixel(const Matrix<float>& values, const ColorMap& colors, const ColorTable& table,
                       std::optional<ColorBytes> missing, int pixelsPerCell, BitmapImage& picture) {
    for (int s = 0; s < picture.getRows(); ++s)
        for (int c = 0; c < picture.getColumns(); ++c) {
            const float value = values.get(values.getRows() - 1 - s / pixelsPerCell, c / pixelsPerCell);
            const ColorBytes bytes = value != value && missing ? *missing : table.entries[std::size_t(colors.indexOf(value))];
            picture.set(s, c, bytes.red, bytes.green, bytes.blue);
        }
}

}  // namespace

TEST(PaintTest, MatchesOneSetPerCell) {
    std::mt19937 random(99);
    // Each set of ends reaches another path of the lookup; the values include the ends, values
    // outside them, infinities and NaN, which no text produces but the lookup must survive.
    const float ends[][2] = {{0, 1}, {-7.5f, 1e6f}, {3, 3}, {-3e38f, 3e38f}, {0, kInf}, {-kInf, kInf}, {-kInf, 2}};
    // 9005 columns are wider than the stretches of the row lookup and painting, and end in a
    // part of eight pixels; 7 columns are that part alone.
    for (const int columns : {9005, 7})
    for (const auto& end : ends) {
        SCOPED_TRACE(::testing::Message() << end[0] << " to " << end[1] << ", " << columns << " columns");
        const int rows = 5;
        Matrix<float> values(rows, columns);
        std::uniform_real_distribution<float> inside(end[0] > -1e30f ? end[0] : -1e30f, end[1] < 1e30f ? end[1] : 1e30f);
        const float specials[] = {end[0], end[1], kInf, -kInf, kNaN, end[0] - 1, end[1] + 1, -0.0f};
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                values.get(i, j) = random() % 10 == 0 ? specials[random() % 8] : inside(random);
        ColorMap colors;
        colors.bound(end[0]);
        colors.bound(end[1]);
        BitmapImage fast(rows, columns), plain(rows, columns);
        // The hot table is the map's own colours in bytes, so this is the plain way's picture.
        paint(values, colors, hotPalette(), 1, fast);
        paintOneByOne(values, colors, plain);
        ASSERT_PRED_FORMAT2(samePlanes, fast, plain);
    }
}

TEST(PaintTest, EnlargedAndMissingCellsMatchOnePixelAtATime) {
    // viridis, not hot: a painter that took the map's own colours instead of the palette's shows.
    const ColorTable table = *findColorTable("viridis");
    const ColorBytes grey{128, 129, 130};
    struct Case { int rows, columns, pixelsPerCell; bool withMissing; };
    // 4100 columns run from one stretch of the lookup into a second; 7 are fewer than the eight
    // pixels painted at once.
    const Case cases[] = {{3, 4100, 1, true}, {3, 4100, 2, false}, {3, 4100, 3, true}, {4, 7, 5, true}, {1, 1, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns << " at " << c.pixelsPerCell
                                          << (c.withMissing ? ", missing cells grey" : ""));
        ColorMap colors;
        Matrix<float> values(c.rows, c.columns);
        fillWithNaN(values, colors);
        const std::optional<ColorBytes> missing = c.withMissing ? std::optional<ColorBytes>(grey) : std::nullopt;
        const int n = c.pixelsPerCell;
        BitmapImage fast(c.rows * n, c.columns * n), plain(c.rows * n, c.columns * n);
        paint(values, colors, Palette{entryBytes(table), missing}, n, fast);
        paintPixelByPixel(values, colors, table, missing, n, plain);
        ASSERT_PRED_FORMAT2(samePlanes, fast, plain);
    }
}

namespace {

struct LinesCase : NamedCase {
    int rows, columns, pixelsPerCell;
    bool withMissing;
    int first, count;   // the lines painted, counted from the bottom line
};

// Lines that begin inside an enlarged cell's band, that are a cell's first line, the top line
// alone, and every padding of a line (3 bytes a pixel padded to 4).
const LinesCase kLinesCases[] = {
    {"AllLines", 4, 9005, 1, false, 0, 4},            // wider than two stretches of the lookup
    {"AllLinesWithMissing", 4, 9005, 1, true, 0, 4},
    {"EnlargedFromInsideACell", 3, 4100, 3, true, 4, 5},
    {"EnlargedFromACellsFirstLine", 3, 11, 2, false, 2, 4},
    {"TopLineAlone", 5, 6, 3, true, 14, 1},
    {"PaddedByOne", 2, 5, 1, true, 0, 2},             // 15 bytes of pixels padded to 16
    {"PaddedByTwo", 2, 2, 1, false, 0, 2},
    {"PaddedByThree", 2, 3, 1, true, 0, 2},
    {"OneCellEnlarged", 1, 1, 9, true, 0, 9},
};

class BmpLines : public ::testing::TestWithParam<LinesCase> {};

}  // namespace

TEST_P(BmpLines, AreThoseOfThePaintedPicturesFile) {
    const LinesCase& c = GetParam();
    ColorMap colors;
    Matrix<float> values(c.rows, c.columns);
    fillWithNaN(values, colors);
    const Palette palette{entryBytes(*findColorTable("magma")),
                          c.withMissing ? std::optional<ColorBytes>(ColorBytes{1, 2, 3}) : std::nullopt};
    BitmapImage picture(c.rows * c.pixelsPerCell, c.columns * c.pixelsPerCell);
    paint(values, colors, palette, c.pixelsPerCell, picture);
    const std::string file = bytesOf(picture);
    const std::size_t lineBytes = paddedRowBytes(c.columns * c.pixelsPerCell);
    // Filled with a byte no line holds in its padding, so that padding left unwritten shows.
    std::vector<unsigned char> lines(lineBytes * std::size_t(c.count) + 1, 0xA5);
    paintBmpLines(values, colors, palette, c.pixelsPerCell, c.first, c.count, lines.data());
    const std::string painted(lines.begin(), lines.end() - 1);   // the spare byte may hold anything
    EXPECT_PRED_FORMAT2(sameBytes, painted, file.substr(54 + lineBytes * std::size_t(c.first), lineBytes * std::size_t(c.count)));
}

INSTANTIATE_TEST_SUITE_P(Paint, BmpLines, ::testing::ValuesIn(kLinesCases), CaseName());
