// What is drawn over the picture's cells: grid lines on the cells' first pixels only, values'
// text blended by its coverage, and the text colour by the W3C luminance rule.
#include <gtest/gtest.h>

#include <vector>

#include "image/PictureMarks.h"

namespace {

std::vector<unsigned char> rowOf(int pixels, unsigned char value) { return std::vector<unsigned char>(3 * pixels, value); }

TEST(PictureMarks, GridLinesStandOnTheCellsFirstPixelsButTheFirstCells) {
    PictureMarks marks(4, 3);
    marks.setGrid({0, 255, 0});
    for (int row = 0; row < 12; ++row) {
        SCOPED_TRACE(row);
        std::vector<unsigned char> pixels = rowOf(12, 7);
        marks.paintOver(row, ByteOrder::Rgb, 0, 12, pixels.data());
        for (int column = 0; column < 12; ++column) {
            const bool line = (row % 4 == 0 && row > 0) || (column % 4 == 0 && column > 0);
            EXPECT_EQ(pixels[3 * column + 1], line ? 255 : 7) << column;
            EXPECT_EQ(pixels[3 * column], line ? 0 : 7) << column;
        }
        // A stretch of the row gets the same pixels as the whole row has there.
        std::vector<unsigned char> part = rowOf(5, 7);
        marks.paintOver(row, ByteOrder::Rgb, 3, 5, part.data());
        std::vector<unsigned char> whole = rowOf(12, 7);
        marks.paintOver(row, ByteOrder::Rgb, 0, 12, whole.data());
        EXPECT_EQ(part, std::vector<unsigned char>(whole.begin() + 9, whole.begin() + 24));
    }
}

TEST(PictureMarks, TextIsBlendedByItsCoverage) {
    PictureMarks marks(8, 1);
    TextBitmap text;
    text.width = 3;
    text.height = 1;
    text.coverage = {255, 0, 128};
    marks.add(0, {text, 2, 4, {255, 255, 255}});
    std::vector<unsigned char> pixels = rowOf(8, 0);
    marks.paintOver(4, ByteOrder::Bgr, 0, 8, pixels.data());
    EXPECT_EQ(pixels[3 * 2], 255);   // full coverage: the text's colour
    EXPECT_EQ(pixels[3 * 3], 0);     // none: the cell's
    EXPECT_EQ(pixels[3 * 4], 128);   // half: between them
    std::vector<unsigned char> other = rowOf(8, 0);
    marks.paintOver(5, ByteOrder::Bgr, 0, 8, other.data());   // the text's one line is row 4
    EXPECT_EQ(other, rowOf(8, 0));
}

TEST(PictureMarks, TextIsDarkOnLightCellsAndWhiteOnDarkOnes) {
    const ColorBytes dark{38, 38, 38}, white{255, 255, 255};
    struct Case {
        ColorBytes cell, text;
    };
    const Case cases[] = {
        {{255, 255, 255}, dark}, {{0, 0, 0}, white},        {{255, 255, 0}, dark},   // yellow: luminance 0.93
        {{0, 0, 255}, white},    {{180, 180, 180}, dark},   // luminance 0.456
        {{165, 165, 165}, white},                           // luminance 0.376
    };
    for (const Case& c : cases) {
        const ColorBytes got = textColorOn(c.cell);
        EXPECT_EQ(got.red, c.text.red) << int(c.cell.red) << " " << int(c.cell.green) << " " << int(c.cell.blue);
    }
}

}  // namespace
