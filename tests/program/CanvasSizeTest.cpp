// How large a picture is on its canvas: a small matrix beside a bar, a title or labels is
// enlarged by a whole factor, found pixel for pixel inside the canvas as the picture alone at
// that --scale; --scale given wins. With --fit, the whole canvas fits the box, on any number
// of threads, in boxes of every size: what a small box has no room for is left out, and said.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CanvasPixels.h"

namespace {

struct EnlargedCase {
    const char* name;
    int rows, columns;
    std::vector<std::string> options;
    int scale;   // the picture alone at this --scale is the one inside the canvas
};

const EnlargedCase kEnlargedCases[] = {
    {"SpeckBesideABar", 8, 8, {"--colorbar"}, 50},
    {"OneCellBesideABar", 1, 1, {"--colorbar"}, 400},
    {"UnderATitle", 23, 37, {"--title=Small"}, 10},
    {"WithLabels", 12, 30, {"--labels"}, 13},
    {"TallBesideABar", 150, 20, {"--colorbar", "--log"}, 2},
    {"WideOfFewRows", 3, 500, {"--colorbar"}, 1},
    {"JustOver400", 401, 2, {"--colorbar"}, 1},
    {"ScaleGivenWins", 8, 8, {"--colorbar", "-s", "3"}, 3},
    {"ScaleOneGivenWins", 8, 8, {"--colorbar", "--scale=1"}, 1},
};

}  // namespace

TEST(CanvasSizeTest, ASmallMatrixIsEnlargedBesideWhatIsDrawnAround) {
    for (const EnlargedCase& c : kEnlargedCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string text = matrixText(c.rows, c.columns, 1, 50);
        const Converted canvas = convert(text, c.options, dir);
        std::vector<std::string> alone{"-s", std::to_string(c.scale)};
        for (const std::string& option : c.options)
            if (option == "--log") alone.push_back(option);
        const Converted picture = convert(text, alone, dir);
        ASSERT_EQ(picture.pixels.width, c.columns * c.scale);
        const std::vector<std::pair<int, int>> places = placesOf(picture.pixels, canvas.pixels);
        ASSERT_EQ(places.size(), 1u);
        // Not a larger picture that merely holds it: white above and left of it.
        const auto [top, left] = places[0];
        EXPECT_EQ(canvas.pixels.at(top - 1, left), kWhite);
        EXPECT_EQ(canvas.pixels.at(top, left - 1), kWhite);
    }
}

namespace {

struct FitCase {
    const char* name;
    int rows, columns;
    int width, height;   // --fit's box
    std::vector<std::string> options;
};

// Boxes small and large, matrices that fit them (enlarged) and that do not (binned), and every
// kind of thing drawn around the picture.
const FitCase kFitCases[] = {
    {"SpeckInASmallBox", 8, 8, 160, 120, {"--colorbar"}},
    {"SpeckInAScreen", 8, 8, 1920, 1080, {"--colorbar", "--title=A heat map"}},
    {"TitleAlone", 8, 8, 300, 200, {"--title=A title longer than the box is wide, cut to fit it"}},
    {"LabelsAndBar", 12, 30, 400, 400, {"--labels", "--colorbar"}},
    {"EverythingInAMiddleBox", 30, 200, 640, 480, {"--labels", "--colorbar", "--colorbar-label=unit", "--title=All"}},
    {"BinnedBesideABar", 500, 900, 640, 480, {"--colorbar"}},
    {"BinnedTransposed", 900, 500, 640, 480, {"--colorbar", "--transpose", "--title=Turned"}},
    {"BinnedWithLabels", 500, 900, 800, 600, {"--labels", "--colorbar", "-f", "png"}},
    {"TallNarrowBox", 300, 40, 200, 700, {"--colorbar", "--colorbar-label=height"}},
    {"BinnedInASmallBox", 500, 900, 160, 120, {"--colorbar"}},
};

}  // namespace

// With --fit, the whole file fits the box: the text and margins take their room first, and the
// picture, enlarged or binned, gets what remains.
TEST(CanvasSizeTest, AFitCanvasFitsItsBox) {
    for (const FitCase& c : kFitCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> options = c.options;
        options.push_back("--fit=" + std::to_string(c.width) + "x" + std::to_string(c.height));
        const Converted run = convert(matrixText(c.rows, c.columns, -3, 3), options, dir);
        EXPECT_GT(run.pixels.width, 0);
        EXPECT_LE(run.pixels.width, c.width);
        EXPECT_LE(run.pixels.height, c.height);
    }
}

// A canvas fitted to its box, binned and enlarged, in BMP and PNG: the same bytes on one
// thread and on four.
TEST(CanvasSizeTest, AFitCanvasIsTheSameOnAnyNumberOfThreads) {
    for (const char* format : {"bmp", "png"})
        for (const int rows : {20, 700}) {
            SCOPED_TRACE(::testing::Message() << format << ", " << rows << " rows");
            TempDir dir;
            const std::string text = matrixText(rows, 600, 0, 1);
            const std::vector<std::string> options{"--fit=800x500", "--colorbar", "--labels", "--title=Threads", "-f", format};
            std::vector<std::string> one = options, four = options;
            one.insert(one.end(), {"-j", "1"});
            four.insert(four.end(), {"-j", "4"});
            const Converted single = convert(text, one, dir);
            const Converted many = convert(text, four, dir);
            EXPECT_EQ(single.result.outputBytes, many.result.outputBytes);
            EXPECT_LE(single.pixels.width, 800);
            EXPECT_LE(single.pixels.height, 500);
        }
}

namespace {

// Boxes from a pixel to a screen, wide and tall, around a matrix binned in all of them.
const int kBoxes[][2] = {{1, 1}, {10, 10}, {100, 80}, {160, 120}, {300, 50}, {50, 300}, {1920, 1080}};

const std::vector<std::string> kOptionSets[] = {
    {"--labels", "--colorbar", "--title=T"},
    {"--colorbar", "--colorbar-label=a unit", "-f", "png"},
    {"--labels"},
    {"--title=A title"},
    {"--grid", "--colorbar"},
    {"--annotate"},
};

}  // namespace

// Whatever is drawn and however small the box, the file fits it and the run succeeds: the text
// shrinks first, then the parts the box has no room for are left out, with a warning; a box
// that holds them all says nothing.
TEST(CanvasSizeTest, EveryBoxHoldsItsWholeFile) {
    TempDir dir;
    const std::string text = matrixText(400, 600, -3, 3);
    for (const auto& [width, height] : kBoxes)
        for (const std::vector<std::string>& set : kOptionSets) {
            std::vector<std::string> options = set;
            options.push_back("--fit=" + std::to_string(width) + "x" + std::to_string(height));
            std::string shown;
            for (const std::string& option : options) shown += option + " ";
            SCOPED_TRACE(shown);
            const Converted run = convert(text, options, dir);
            ASSERT_EQ(run.result.exitCode, 0);
            EXPECT_GT(run.pixels.width, 0);
            EXPECT_LE(run.pixels.width, width);
            EXPECT_LE(run.pixels.height, height);
            const bool leftOut = run.result.err.find("has no room for") != std::string::npos;
            if (width == 1920) {
                EXPECT_FALSE(leftOut) << run.result.err;
            }
            if (width <= 10) {
                EXPECT_TRUE(leftOut) << run.result.err;
            }
        }
}

// The parts a box holds are kept in their order, the bar first, and the warning names the
// others; a box too small for the margins alone holds the picture alone, the whole box.
TEST(CanvasSizeTest, ASmallBoxLeavesOutWhatItHasNoRoomFor) {
    TempDir dir;
    const std::string text = matrixText(400, 600, -3, 3);
    const Converted tiny = convert(text, {"--labels", "--colorbar", "--title=T", "--fit=10x10"}, dir);
    EXPECT_NE(tiny.result.err.find("no room for the colour bar, the title and the labels"), std::string::npos)
        << tiny.result.err;
    const Converted alone = convert(text, {"--fit=10x10"}, dir);
    EXPECT_EQ(tiny.result.outputBytes, alone.result.outputBytes);
    // A bar needs some 110 pixels across at the least text: 160 holds it, 100 does not.
    const Converted narrow = convert(text, {"--colorbar", "--title=T", "--fit=100x80"}, dir);
    EXPECT_NE(narrow.result.err.find("no room for the colour bar beside"), std::string::npos) << narrow.result.err;
    const Converted small = convert(text, {"--colorbar", "--title=T", "--fit=160x120"}, dir);
    EXPECT_EQ(small.result.err.find("no room"), std::string::npos) << small.result.err;
}

namespace {

// The longest run of rows of colour (viridis has no grey) in column, and the leftmost column
// with any: the picture's.
int colourRun(const Pixels& pixels, int column) {
    int longest = 0, run = 0;
    for (int row = 0; row < pixels.height; ++row) {
        const auto [red, green, blue] = pixels.at(row, column);
        run = red == green && green == blue ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

// In a box whose bound on the text leaves the picture few rows, the bar grows back towards
// its 100 rows into what the canvas, laid out, leaves: taller than the picture, within the box.
TEST(CanvasSizeTest, ABarInASmallBoxTakesTheRoomTheCanvasLeaves) {
    TempDir dir;
    const Converted run = convert(matrixText(400, 600, -3, 3), {"--colorbar", "--title=T", "-c", "viridis", "--fit=160x120"}, dir);
    ASSERT_LE(run.pixels.height, 120);
    int picture = 0, bar = 0;
    for (int column = 0; column < run.pixels.width; ++column) {
        const int rows = colourRun(run.pixels, column);
        if (picture == 0) picture = rows;
        bar = std::max(bar, rows);
    }
    ASSERT_GT(picture, 0);
    EXPECT_GT(bar, picture);
    EXPECT_GE(bar, 80);
}
