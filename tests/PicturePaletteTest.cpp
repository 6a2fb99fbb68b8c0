// PicturePalette: the distinct colours of a picture in red, green, blue order, the limit of 256,
// and each pixel's index, looked up by rows counted from the top.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "image/Paint.h"
#include "image/PicturePalette.h"
#include "support/Images.h"

namespace {

std::tuple<int, int, int> asTuple(const ColorBytes& color) { return {color.red, color.green, color.blue}; }

// Every pixel's index, row by row from the top, must name the pixel's own colour.
void expectIndicesNameEachPixel(const BitmapImage& picture, const PicturePalette& palette) {
    const int rows = picture.redPlane().getRows(), columns = picture.redPlane().getColumns();
    std::vector<unsigned char> indices(std::size_t(columns) + 1, 0xEE);   // one byte more: it must stay as it is
    for (int row = 0; row < rows; ++row) {
        palette.indicesOfRow(picture, row, indices.data());
        const int planeRow = rows - 1 - row;
        for (int c = 0; c < columns; ++c) {
            ASSERT_LT(indices[std::size_t(c)], palette.colors().size()) << "row " << row << ", column " << c;
            const ColorBytes& color = palette.colors()[indices[std::size_t(c)]];
            ASSERT_EQ(asTuple(color), std::make_tuple(int(picture.redPlane().get(planeRow, c)),
                                                      int(picture.greenPlane().get(planeRow, c)),
                                                      int(picture.bluePlane().get(planeRow, c))))
                << "row " << row << " (from the top), column " << c;
        }
        ASSERT_EQ(indices.back(), 0xEE) << "written past the row";
    }
}

}  // namespace

TEST(PicturePaletteTest, HoldsEachColourOnceInRedGreenBlueOrder) {
    // Colours that sort differently by each component, set in an order that is none of them,
    // and repeated.
    BitmapImage picture(3, 4);
    const unsigned char colors[][3] = {{9, 0, 0}, {1, 200, 3}, {1, 2, 250}, {1, 2, 3}, {255, 255, 255}, {0, 0, 0}};
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 4; ++c) {
            const unsigned char* color = colors[(s * 4 + c) % 6];
            picture.set(s, c, color[0], color[1], color[2]);
        }
    const std::optional<PicturePalette> palette = PicturePalette::of(picture);
    ASSERT_TRUE(palette);
    std::vector<std::tuple<int, int, int>> got;
    for (const ColorBytes& color : palette->colors()) got.push_back(asTuple(color));
    const std::vector<std::tuple<int, int, int>> want = {{0, 0, 0},   {1, 2, 3},   {1, 2, 250},
                                                         {1, 200, 3}, {9, 0, 0}, {255, 255, 255}};
    EXPECT_EQ(got, want);
    expectIndicesNameEachPixel(picture, *palette);
}

TEST(PicturePaletteTest, PatternedPicturesOfEveryShapeIndexEachPixel) {
    // paintPattern's bytes differ by plane row and column, so an index taken from the wrong row
    // (counted from the bottom instead of the top) or the wrong plane shows.
    for (int rows = 1; rows <= 4; ++rows)
        for (int columns = 1; columns <= 9; ++columns) {
            SCOPED_TRACE(::testing::Message() << rows << " x " << columns);
            BitmapImage picture(rows, columns);
            paintPattern(picture);
            const std::optional<PicturePalette> palette = PicturePalette::of(picture);
            ASSERT_TRUE(palette);
            EXPECT_EQ(palette->colors().size(), std::size_t(rows * columns));
            expectIndicesNameEachPixel(picture, *palette);
        }
}

TEST(PicturePaletteTest, TwoHundredFiftySixColoursFitAndOneMoreDoesNot) {
    // 257 pixels: all different, and the 257th colour last, where an off-by-one in the count
    // would show. With 256 of them the last pixel repeats the first.
    for (const bool oneMore : {false, true}) {
        SCOPED_TRACE(oneMore ? "257 colours" : "256 colours");
        BitmapImage picture(1, 257);
        for (int c = 0; c < 257; ++c) {
            const int k = c == 256 && !oneMore ? 0 : c;
            picture.set(0, c, static_cast<unsigned char>(k), static_cast<unsigned char>(k >> 8), 7);
        }
        const std::optional<PicturePalette> palette = PicturePalette::of(picture);
        ASSERT_EQ(palette.has_value(), !oneMore);
        if (palette) {
            EXPECT_EQ(palette->colors().size(), 256u);
            expectIndicesNameEachPixel(picture, *palette);
        }
    }
}

TEST(PicturePaletteTest, EmptyPicturesHaveNone) {
    for (const auto& shape : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
        BitmapImage picture(shape.first, shape.second);
        EXPECT_FALSE(PicturePalette::of(picture)) << shape.first << " x " << shape.second;
    }
}

TEST(PicturePaletteTest, ColourScalePicturesGetTheScalesOrder) {
    // Sorted by red, green and blue, the scale's entries stay in the scale's order: the palette
    // is the entries the values use, lowest first, so a higher value never gets a lower index.
    Matrix<float> values(2, 300);
    for (int j = 0; j < 300; ++j) {
        values.get(0, j) = float(j);
        values.get(1, j) = float(299 - j);
    }
    ColorMap colors;
    colors.bound(0);
    colors.bound(299);
    BitmapImage picture(2, 300);
    paint(values, colors, picture);
    const std::optional<PicturePalette> palette = PicturePalette::of(picture);
    ASSERT_TRUE(palette);
    std::vector<int> used;   // the entries painted, in the scale's order
    for (int j = 0; j < 300; ++j) used.push_back(colors.indexOf(float(j)));
    used.erase(std::unique(used.begin(), used.end()), used.end());
    ASSERT_GT(used.size(), 250u) << "the values reach almost every entry";
    const EntryBytes entries = entryBytes(colors);
    ASSERT_EQ(palette->colors().size(), used.size());
    for (std::size_t k = 0; k < used.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "palette index " << k << ", scale entry " << used[k]);
        const int e = used[k];
        EXPECT_EQ(asTuple(palette->colors()[k]), std::make_tuple(int(entries.red[e]), int(entries.green[e]), int(entries.blue[e])));
    }
    std::vector<unsigned char> indices(300);
    palette->indicesOfRow(picture, 1, indices.data());   // falling values: indices that never rise
    for (int j = 1; j < 300; ++j) EXPECT_LE(indices[std::size_t(j)], indices[std::size_t(j - 1)]) << "column " << j;
    EXPECT_EQ(indices.front(), used.size() - 1);
    EXPECT_EQ(indices.back(), 0);
}
