// The canvas's rows: the bar's entries, its triangles and tick marks, text as greys, the
// picture's box left to the painters, the colours it reports, and the BMP lines made of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "colormap/ColorTables.h"
#include "image/BitmapImage.h"
#include "image/Canvas.h"
#include "image/CanvasBmp.h"

namespace {

std::tuple<int, int, int> channels(ColorBytes c) { return {c.red, c.green, c.blue}; }
std::tuple<int, int, int> channelsAt(const std::vector<unsigned char>& row, int column) {
    const std::size_t at = 3 * static_cast<std::size_t>(column);
    return {row[at], row[at + 1], row[at + 2]};
}
const std::tuple<int, int, int> kWhite{255, 255, 255}, kBlack{0, 0, 0};

// A text bitmap whose coverage differs by row and column, none of it zero but the corner.
TextBitmap patternText(int width, int height) {
    TextBitmap text;
    text.width = width;
    text.height = height;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            text.coverage.push_back(static_cast<unsigned char>(row == 0 && column == 0 ? 0 : 10 * row + column + 1));
    return text;
}

// A canvas of 60 x 300 pixels: a picture of 20 x 10 at (8, 8), a bar of 12 x 256 at (40, 22)
// with both triangles (12 rows) and two ticks, and a text of 5 x 3 at (2, 290).
Canvas sampleCanvas(bool triangles, int frame = 0) {
    CanvasBar bar;
    bar.box = {40, 22, 12, 256};
    bar.table = *findColorTable("viridis");
    bar.lowTriangle = bar.highTriangle = triangles;
    bar.triangleHeight = 12;
    bar.tickRows = {22, 150};
    bar.tickLength = 4;
    bar.tickThickness = 3;
    bar.frameThickness = frame;
    std::vector<CanvasText> texts{{patternText(5, 3), 2, 290}};
    return Canvas(60, 300, {8, 8, 20, 10}, bar, texts);
}

std::vector<unsigned char> rowOf(const Canvas& canvas, int row, ByteOrder order = ByteOrder::Rgb) {
    std::vector<unsigned char> pixels(3 * static_cast<std::size_t>(canvas.getWidth()), 7);   // 7: not painted
    canvas.paintRow(row, order, pixels.data());
    return pixels;
}

}  // namespace

TEST(CanvasTest, BarRowsStepEvenlyThroughEveryEntry) {
    for (const int height : {256, 257, 300, 511, 512, 1000, 4097, 100000}) {
        SCOPED_TRACE(::testing::Message() << height << " rows");
        std::vector<int> rowsOfEntry(256, 0);
        for (int row = 0; row < height; ++row) {
            const int entry = Canvas::barEntry(row, height);
            ASSERT_TRUE(entry >= 0 && entry <= 255);
            if (row > 0) {
                ASSERT_LE(entry, Canvas::barEntry(row - 1, height));
            }
            ++rowsOfEntry[static_cast<std::size_t>(entry)];
        }
        EXPECT_EQ(Canvas::barEntry(0, height), 255);
        EXPECT_EQ(Canvas::barEntry(height - 1, height), 0);
        // Evenly: every entry but the last has the same number of rows, give or take one.
        const int least = *std::min_element(rowsOfEntry.begin(), rowsOfEntry.end() - 1);
        const int most = *std::max_element(rowsOfEntry.begin(), rowsOfEntry.end() - 1);
        EXPECT_GE(least, 1);
        EXPECT_LE(most - least, 1);
    }
}

TEST(CanvasTest, RowsHoldTheBarTheTicksAndTheTextAndLeaveThePicture) {
    const Canvas canvas = sampleCanvas(false);
    const ColorTable viridis = *findColorTable("viridis");
    for (int row = 0; row < canvas.getHeight(); ++row) {
        SCOPED_TRACE(::testing::Message() << "row " << row);
        const std::vector<unsigned char> pixels = rowOf(canvas, row);
        const bool tickRow = (row >= 21 && row <= 23) || (row >= 149 && row <= 151);
        for (int column = 0; column < canvas.getWidth(); ++column) {
            std::tuple<int, int, int> expected = kWhite;
            if (row >= 8 && row < 18 && column >= 8 && column < 28) {
                expected = {7, 7, 7};   // the picture's box is the painters'
            } else if (row >= 22 && row < 278 && column >= 40 && column < 52) {
                expected = channels(viridis.entries[static_cast<std::size_t>(Canvas::barEntry(row - 22, 256))]);
            } else if (tickRow && column >= 52 && column < 56) {
                expected = kBlack;
            } else if (row >= 290 && row < 293 && column >= 2 && column < 7) {
                const int coverage = row == 290 && column == 2 ? 0 : 10 * (row - 290) + (column - 2) + 1;
                expected = {255 - coverage, 255 - coverage, 255 - coverage};
            }
            ASSERT_EQ(channelsAt(pixels, column), expected) << "column " << column;
        }
    }
}

// A part of a row is that stretch of the whole row, wherever it starts and ends (in the margin,
// the picture's box, the bar, its triangles, frame and ticks, the text), and the box's pixels
// in it stay the caller's.
TEST(CanvasTest, PartsOfARowAreStretchesOfTheWholeRow) {
    for (const bool triangles : {false, true}) {
        SCOPED_TRACE(triangles ? "with triangles and a frame" : "without");
        const Canvas canvas = sampleCanvas(triangles, triangles ? 2 : 0);
        const int width = canvas.getWidth();
        for (int row = 0; row < canvas.getHeight(); ++row) {
            const std::vector<unsigned char> whole = rowOf(canvas, row);
            for (const int count : {0, 1, 2, 5, 13, width}) {
                for (int first = 0; first + count <= width; ++first) {
                    std::vector<unsigned char> part(3 * static_cast<std::size_t>(count) + 3, 7);   // and one pixel beyond
                    canvas.paintRow(row, ByteOrder::Rgb, first, count, part.data());
                    ASSERT_TRUE(std::equal(part.begin(), part.end() - 3, whole.begin() + 3 * first))
                        << "row " << row << ", columns " << first << " to " << first + count;
                    ASSERT_EQ(channelsAt(part, count), std::make_tuple(7, 7, 7)) << "painted beyond the part";
                }
            }
        }
    }
}

TEST(CanvasTest, BmpOrderPutsBlueFirst) {
    const Canvas canvas = sampleCanvas(false);
    const ColorBytes top = findColorTable("viridis")->entries[255];
    const std::vector<unsigned char> rgb = rowOf(canvas, 22, ByteOrder::Rgb), bgr = rowOf(canvas, 22, ByteOrder::Bgr);
    EXPECT_EQ(channelsAt(rgb, 40), std::make_tuple(int(top.red), int(top.green), int(top.blue)));
    EXPECT_EQ(channelsAt(bgr, 40), std::make_tuple(int(top.blue), int(top.green), int(top.red)));
}

// The triangles: the end entries' colours, widening from a tip in the middle to the bar's
// width on the row next to the bar, symmetric, and nothing beyond.
TEST(CanvasTest, TrianglesCapTheEndsBeyondWhichValuesLie) {
    const Canvas canvas = sampleCanvas(true);
    const ColorTable viridis = *findColorTable("viridis");
    struct End { const char* name; int tipRow, step; ColorBytes color; };
    const End ends[] = {{"high", 10, 1, viridis.entries[255]}, {"low", 289, -1, viridis.entries[0]}};
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        int lastWidth = 0;
        for (int t = 0; t < 12; ++t) {
            const std::vector<unsigned char> pixels = rowOf(canvas, end.tipRow + end.step * t);
            int first = -1, width = 0;
            for (int column = 40; column < 52; ++column) {
                if (channelsAt(pixels, column) == kWhite) continue;
                ASSERT_EQ(channelsAt(pixels, column), channels(end.color)) << "row " << t << ", column " << column;
                if (first < 0) first = column;
                ++width;
            }
            ASSERT_GT(width, 0) << "row " << t;
            EXPECT_EQ(first - 40, 52 - (first + width)) << "row " << t << " is not centred";
            EXPECT_GE(width, lastWidth);
            lastWidth = width;
        }
        EXPECT_EQ(lastWidth, 12);
        const std::vector<unsigned char> beyond = rowOf(canvas, end.tipRow - end.step);
        for (int column = 40; column < 52; ++column) EXPECT_EQ(channelsAt(beyond, column), kWhite);
    }
    // Without cuts, the rows above and below the bar are white.
    const Canvas plain = sampleCanvas(false);
    for (const int row : {15, 284}) {
        const std::vector<unsigned char> pixels = rowOf(plain, row);
        for (int column = 40; column < 52; ++column) EXPECT_EQ(channelsAt(pixels, column), kWhite) << row;
    }
}

TEST(CanvasTest, DecorationColorsAreExactlyThoseOfTheRows) {
    for (const bool triangles : {false, true}) {
        const Canvas canvas = sampleCanvas(triangles);
        std::set<std::tuple<int, int, int>> painted;
        for (int row = 0; row < canvas.getHeight(); ++row) {
            const std::vector<unsigned char> pixels = rowOf(canvas, row);
            for (int column = 0; column < canvas.getWidth(); ++column)
                if (!canvas.picture().holdsRow(row) || column < 8 || column >= 28) painted.insert(channelsAt(pixels, column));
        }
        std::set<std::tuple<int, int, int>> reported;
        const std::vector<ColorBytes> colors = canvas.decorationColors();
        for (const ColorBytes& color : colors) reported.insert(channels(color));
        EXPECT_EQ(reported.size(), colors.size()) << "a colour reported twice";
        EXPECT_EQ(painted, reported);
        EXPECT_EQ(channels(colors.front()), kWhite);
    }
}

// A canvas BMP line is the canvas's row in BMP order with the picture's line in its box, as
// the picture's painter gave it, and zero padding; the bands a file is cut into change nothing.
TEST(CanvasTest, BmpLinesTakeThePicturesLinesUnchanged) {
    const Canvas canvas = sampleCanvas(true);
    const int pictureWidth = 20;
    const std::size_t pictureLineBytes = paddedRowBytes(pictureWidth);
    // The picture's line k (from the bottom): bytes that differ by line and column, its padding
    // and the byte to spare as the painter's contract allows, 0xEE.
    const BmpLinePainter picture = [&](int first, int count, unsigned char* to) {
        for (int line = first; line < first + count; ++line) {
            unsigned char* out = to + static_cast<std::size_t>(line - first) * pictureLineBytes;
            for (int b = 0; b < 3 * pictureWidth; ++b) out[b] = static_cast<unsigned char>(16 * line + b);
            std::memset(out + 3 * pictureWidth, 0xEE, pictureLineBytes - 3 * pictureWidth + 1);
        }
    };
    const std::size_t lineBytes = paddedRowBytes(canvas.getWidth());
    const int lines = canvas.getHeight();
    std::vector<unsigned char> whole(lineBytes * static_cast<std::size_t>(lines) + 1);
    paintCanvasBmpLines(canvas, picture, 0, lines, whole.data());
    for (int line = 0; line < lines; ++line) {
        SCOPED_TRACE(::testing::Message() << "line " << line);
        const unsigned char* out = whole.data() + static_cast<std::size_t>(line) * lineBytes;
        const int row = lines - 1 - line;
        std::vector<unsigned char> expected = rowOf(canvas, row, ByteOrder::Bgr);
        if (row >= 8 && row < 18) {
            const int pictureLine = 17 - row;
            for (int b = 0; b < 3 * pictureWidth; ++b) expected[24 + static_cast<std::size_t>(b)] = static_cast<unsigned char>(16 * pictureLine + b);
        }
        expected.resize(lineBytes, 0);
        ASSERT_EQ(std::vector<unsigned char>(out, out + lineBytes), expected);
    }
    for (const int band : {1, 7, 64, 299}) {
        SCOPED_TRACE(::testing::Message() << "bands of " << band);
        std::vector<unsigned char> banded(whole.size());
        for (int first = 0; first < lines; first += band) {
            const int count = std::min(band, lines - first);
            std::vector<unsigned char> bytes(lineBytes * static_cast<std::size_t>(count) + 1);
            paintCanvasBmpLines(canvas, picture, first, count, bytes.data());
            std::copy(bytes.begin(), bytes.end() - 1, banded.begin() + std::ptrdiff_t(first * lineBytes));
        }
        EXPECT_TRUE(std::equal(banded.begin(), banded.end() - 1, whole.begin()));
    }
}

// The bar's label reads upwards: the text's first column becomes the bottom row, its top row
// the left column.
TEST(CanvasTest, TurnedTextReadsUpwards) {
    const TextBitmap text = patternText(4, 2);   // coverage 10 * row + column + 1, but 0 at the corner
    const TextBitmap turned = turnedToReadUpwards(text);
    ASSERT_EQ(turned.width, 2);
    ASSERT_EQ(turned.height, 4);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(turned.at(3 - column, row), text.at(row, column)) << row << ", " << column;
    EXPECT_EQ(inkRows(text), std::make_pair(0, 2));
    TextBitmap blankEdges = patternText(3, 5);
    for (int column = 0; column < 3; ++column) blankEdges.coverage[static_cast<std::size_t>(column)] = 0;
    for (int column = 0; column < 3; ++column) blankEdges.coverage[12 + static_cast<std::size_t>(column)] = 0;
    EXPECT_EQ(inkRows(blankEdges), std::make_pair(1, 4));
    EXPECT_EQ(inkRows(TextBitmap{}), std::make_pair(0, 0));
}

// The frame: black exactly where a pixel lies within frameThickness rows and columns of the bar
// or a triangle (the square around it) but outside them, wherever the triangles narrow.
TEST(CanvasTest, TheFrameRingsTheBarAndItsTriangles) {
    for (const bool triangles : {false, true}) {
        SCOPED_TRACE(triangles ? "with triangles" : "without");
        const Canvas plain = sampleCanvas(triangles, 0), framed = sampleCanvas(triangles, 2);
        std::vector<std::vector<unsigned char>> plainRows, framedRows;
        for (int row = 0; row < plain.getHeight(); ++row) {
            plainRows.push_back(rowOf(plain, row));
            framedRows.push_back(rowOf(framed, row));
        }
        const auto inShape = [&](int row, int column) {
            return row >= 0 && row < plain.getHeight() && column >= 36 && column < 56 &&
                   channelsAt(plainRows[row], column) != kWhite && channelsAt(plainRows[row], column) != kBlack;
        };
        for (int row = 0; row < plain.getHeight(); ++row)
            for (int column = 36; column < 56; ++column) {
                bool near = false;
                for (int dr = -2; dr <= 2; ++dr)
                    for (int dc = -2; dc <= 2; ++dc) near |= inShape(row + dr, column + dc);
                const bool tick = channelsAt(plainRows[row], column) == kBlack;
                const std::tuple<int, int, int> expected =
                    inShape(row, column) || tick ? channelsAt(plainRows[row], column) : near ? kBlack : kWhite;
                ASSERT_EQ(channelsAt(framedRows[row], column), expected) << "row " << row << ", column " << column;
            }
    }
}
