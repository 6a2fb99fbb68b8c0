// The canvas as a user meets it, through the program: the picture found pixel for pixel inside
// it, the bar's column holding every entry of every map in order, triangles where values were
// cut, text that follows the cells and not --scale, the same pixels in PNG as in BMP on any
// number of threads, and a font that cannot be loaded stopping the run with the output empty.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "colormap/ColorTables.h"
#include "image/BitmapImage.h"
#include "image/PngPieces.h"
#include "support/CanvasPixels.h"
#include "support/InProcess.h"
#include "support/NamedCase.h"
#include "support/RunConverter.h"

namespace {

// The table's entries from the high end down, with runs of equal neighbours made one.
std::vector<Rgb> entriesFromTheTop(const ColorTable& table) {
    std::vector<Rgb> entries;
    for (int k = ColorMap::kEntries - 1; k >= 0; --k) {
        const Rgb entry = rgbOf(table.entries[static_cast<std::size_t>(k)]);
        if (entries.empty() || entries.back() != entry) entries.push_back(entry);
    }
    return entries;
}

// A column of the colour bar: where its pixels, top to bottom, with runs made one, hold the
// table's entries from the high end down. The leftmost such column right of fromColumn.
struct BarColumn {
    int column = -1;
    int top = 0, bottom = 0;   // the rows from the first entry's run to the last one's
};

BarColumn findBar(const Pixels& canvas, const ColorTable& table, int fromColumn) {
    const std::vector<Rgb> entries = entriesFromTheTop(table);
    for (int column = fromColumn; column < canvas.width; ++column) {
        struct Stretch { Rgb color; int top, bottom; };
        std::vector<Stretch> runs;
        for (int row = 0; row < canvas.height; ++row) {
            if (runs.empty() || runs.back().color != canvas.at(row, column)) runs.push_back({canvas.at(row, column), row, row});
            runs.back().bottom = row + 1;
        }
        for (std::size_t first = 0; first + entries.size() <= runs.size(); ++first) {
            std::size_t k = 0;
            while (k < entries.size() && runs[first + k].color == entries[k]) ++k;
            if (k == entries.size()) return {column, runs[first].top, runs[first + k - 1].bottom};
        }
    }
    return {};
}

}  // namespace

// The picture of each run without the options is found exactly once inside the canvas, white
// all round it (nothing drawn over it or beside it), at the top left inside a margin.
TEST(ColorbarTest, ThePictureIsInsideTheCanvasPixelForPixel) {
    const std::string text = matrixText(23, 37, -5, 5);
    const std::vector<std::vector<std::string>> pictures = {{}, {"--log"}, {"-s", "3"}, {"-c", "viridis", "--min=-1"}};
    for (const std::vector<std::string>& options : pictures)
        for (const std::vector<std::string>& canvasOptions :
             {std::vector<std::string>{"--colorbar"}, {"--title=Pressure"}, {"--colorbar", "--title=A long title, wider than the picture"},
              {"--colorbar", "--colorbar-label=hPa"}}) {
            std::string name;
            for (const std::string& option : options) name += option + " ";
            for (const std::string& option : canvasOptions) name += option + " ";
            SCOPED_TRACE(name);
            TempDir dir;
            // Without --scale the canvas enlarges 23 x 37 cells by 10 (370 <= 400 pixels).
            std::vector<std::string> alone = options;
            if (std::find(alone.begin(), alone.end(), "-s") == alone.end()) alone.insert(alone.end(), {"-s", "10"});
            const Converted plain = convert(text, alone, dir);
            std::vector<std::string> both = options;
            both.insert(both.end(), canvasOptions.begin(), canvasOptions.end());
            const Converted canvas = convert(text, both, dir);
            EXPECT_EQ(canvas.result.out, plain.result.out);
            std::string err = canvas.result.err;   // less a cut title's warning (CanvasTextTest checks it)
            const std::string cut = "Warning: the title is cut to fit the canvas's width\n";
            if (const std::size_t at = err.find(cut); at != std::string::npos) err.erase(at, cut.size());
            EXPECT_EQ(err, plain.result.err);
            const std::vector<std::pair<int, int>> places = placesOf(plain.pixels, canvas.pixels);
            ASSERT_EQ(places.size(), 1u);
            const auto [top, left] = places[0];
            EXPECT_GE(left, 8);
            EXPECT_GE(top, 8);
            if (canvasOptions[0] == "--colorbar" && canvasOptions.size() == 1) {
                EXPECT_EQ(top, left);
            }
            for (int row = top - 1; row <= top + plain.pixels.height; ++row) {
                EXPECT_EQ(canvas.pixels.at(row, left - 1), kWhite) << "row " << row;
                EXPECT_EQ(canvas.pixels.at(row, left + plain.pixels.width), kWhite) << "row " << row;
            }
            for (int column = left; column < left + plain.pixels.width; ++column) {
                EXPECT_EQ(canvas.pixels.at(top - 1, column), kWhite) << "column " << column;
                EXPECT_EQ(canvas.pixels.at(top + plain.pixels.height, column), kWhite) << "column " << column;
            }
        }
}

// For every map, --reverse and NAME_r: one column of the bar holds every entry, the high end
// on top, as tall as the picture where that has 256 rows or more.
TEST(ColorbarTest, TheBarHoldsEveryEntryInOrder) {
    struct Shape { int rows; int scale; int barRows; };
    const Shape shapes[] = {{256, 1, 256}, {300, 1, 300}, {150, 2, 300}};
    for (const std::string& name : colorTableNames())
        for (const char* spelling : {"", "--reverse", "_r"})
            for (const Shape& shape : shapes) {
                SCOPED_TRACE(::testing::Message() << name << " " << spelling << ", " << shape.rows << " rows at "
                                                  << shape.scale);
                std::vector<std::string> options{"--colorbar", "-s", std::to_string(shape.scale)};
                options.push_back("--colormap=" + name + (std::string(spelling) == "_r" ? "_r" : ""));
                if (std::string(spelling) == "--reverse") options.push_back("--reverse");
                TempDir dir;
                const Converted run = convert(matrixText(shape.rows, 20, 0, 1), options, dir);
                const ColorTable table = *spelling ? reversed(*findColorTable(name)) : *findColorTable(name);
                const BarColumn bar = findBar(run.pixels, table, 20 * shape.scale);
                ASSERT_GE(bar.column, 0) << "no column holds the entries in order";
                // A white or black end runs on into the background or the frame: measured on
                // the others.
                const auto blackOrWhite = [](Rgb c) { return c == kWhite || c == Rgb(0, 0, 0); };
                if (!blackOrWhite(rgbOf(table.entries[0])) && !blackOrWhite(rgbOf(table.entries[255]))) {
                    EXPECT_EQ(bar.bottom - bar.top, shape.barRows);
                }
            }
}

// The bar, however short: the columns furthest right with a run of at least 50 rows of the
// table's colours (the picture's columns have such runs too, but lie left of a white gap).
// The leftmost of those columns, and the run's rows in the middle one. Viridis has neither
// white nor black, the canvas's and the frame's colours.
BarColumn findShortBar(const Pixels& canvas, const ColorTable& table) {
    const std::vector<Rgb> entries = entriesFromTheTop(table);
    const auto inTable = [&](Rgb c) { return std::find(entries.begin(), entries.end(), c) != entries.end(); };
    const auto runIn = [&](int column) {
        for (int row = 0; row < canvas.height; ++row) {
            int end = row;
            while (end < canvas.height && inTable(canvas.at(end, column))) ++end;
            if (end - row >= 50) return std::pair<int, int>(row, end);
            row = end;
        }
        return std::pair<int, int>(-1, -1);
    };
    int right = canvas.width - 1;
    while (right >= 0 && runIn(right).first < 0) --right;
    if (right < 0) return {};
    int left = right;
    while (left > 0 && runIn(left - 1).first >= 0) --left;
    const auto [top, bottom] = runIn((left + right) / 2);
    return {left, top, bottom};
}

// The bar is as tall as the picture, and 100 rows at least: a picture of few rows no longer
// stands beside a bar of 256.
TEST(ColorbarTest, TheBarIsAsTallAsThePicture) {
    struct Shape { int rows; int scale; int barRows; };
    const Shape shapes[] = {{8, 1, 100}, {40, 1, 100}, {100, 1, 100}, {120, 1, 120}, {60, 3, 180}, {200, 1, 200}};
    const ColorTable viridis = *findColorTable("viridis");
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(::testing::Message() << shape.rows << " rows at " << shape.scale);
        TempDir dir;
        const Converted run = convert(matrixText(shape.rows, 20, 0, 1), {"--colorbar", "-c", "viridis", "-s",
                                                                         std::to_string(shape.scale)}, dir);
        const BarColumn bar = findShortBar(run.pixels, viridis);
        ASSERT_GE(bar.column, 0);
        EXPECT_EQ(bar.bottom - bar.top, shape.barRows);
    }
}

// --min, --max, --clip and --log --min cut painted values off the scale: that end of the bar
// ends in a triangle of its end colour, narrow at its tip; an end that cuts nothing ends
// square. With --fit the values painted are the bins' means, which lie well inside the cells'
// range (1 to 100 here; 120 x 120 cells in the box's room make 3 x 3 bins, whose means lie
// within about 15 to 85): ends between the two cut cells but no bin, and no triangle stands.
TEST(ColorbarTest, TrianglesStandOnTheEndsThatCutPaintedValues) {
    struct CutCase { const char* name; std::vector<std::string> options; bool low, high; };
    const CutCase cases[] = {
        {"DataEnds", {}, false, false},
        {"MinAndMax", {"--min=10", "--max=90"}, true, true},
        {"MinOnly", {"--min=10"}, true, false},
        {"MaxOnly", {"--max=90"}, false, true},
        {"EndsBeyondTheData", {"--min=-10", "--max=110"}, false, false},
        {"Clip", {"--clip=5"}, true, true},
        {"LogAndMin", {"--log", "--min=20"}, true, false},
        {"LogAlone", {"--log"}, false, false},
        {"CenterWidensOnly", {"--center=20"}, false, false},
        {"FitDataEnds", {"--fit=200x160"}, false, false},
        {"FitEndsCutCellsOnly", {"--fit=200x160", "--min=5", "--max=95"}, false, false},
        {"FitEndsCutBins", {"--fit=200x160", "--min=40", "--max=60"}, true, true},
        {"FitLogCutsCellsOnly", {"--fit=200x160", "--log", "--min=5"}, false, false},
        {"FitLogCutsBins", {"--fit=200x160", "--log", "--min=40"}, true, false},
    };
    const ColorTable viridis = *findColorTable("viridis");
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--colorbar", "-c", "viridis"});
        TempDir dir;
        const int side = c.options.empty() || c.options[0].rfind("--fit", 0) != 0 ? 30 : 120;
        const Converted run = convert(matrixText(side, side, 1, 100), options, dir);
        const BarColumn left = findShortBar(run.pixels, viridis);
        ASSERT_GE(left.column, 0);
        // The bar's middle column, where a triangle reaches furthest, and its run of colours.
        const int inside = (left.top + left.bottom) / 2;
        int right = left.column;
        while (run.pixels.at(inside, right + 1) == run.pixels.at(inside, left.column)) ++right;
        const int middle = (left.column + right) / 2;
        int top = inside, bottom = inside;
        const auto shape = [&](int row) { return run.pixels.at(row, middle) != kWhite && run.pixels.at(row, middle) != Rgb(0, 0, 0); };
        while (shape(top - 1)) --top;   // the frame, black, ends the bar and its triangles
        while (shape(bottom + 1)) ++bottom;
        // Rows of the end colour from each end of the run: the end entry's own rows (one or
        // two), and a triangle's rows beyond them; a triangle's tip is narrow, a square end
        // as wide as the bar.
        struct End { const char* name; bool cut; int tip, step; Rgb color; };
        for (const End& end : {End{"high", c.high, top, 1, rgbOf(viridis.entries[255])},
                               End{"low", c.low, bottom, -1, rgbOf(viridis.entries[0])}}) {
            SCOPED_TRACE(end.name);
            int rows = 0;
            for (int row = end.tip; run.pixels.at(row, middle) == end.color; row += end.step) ++rows;
            int tipWidth = 0;
            for (int column = left.column; column <= right; ++column) tipWidth += run.pixels.at(end.tip, column) == end.color;
            if (!end.cut) {
                EXPECT_LE(rows, 2);
                EXPECT_EQ(tipWidth, right - left.column + 1);
                continue;
            }
            EXPECT_GE(rows, 12);
            EXPECT_LE(tipWidth, 2);
        }
    }
}

// The same pixels in the PNG file as in the BMP file, indexed where a palette holds them (a
// gray bar's greys are the text's; a title over few colours), true colour where it cannot;
// missing cells transparent in either unless --missing-color is given, as in a picture alone.
TEST(ColorbarTest, PngHoldsTheBmpsPixels) {
    struct FormatCase { const char* name; std::vector<std::string> options; int colorType; bool transparent; };
    const FormatCase cases[] = {
        {"Bar", {"--colorbar"}, PNG_COLOR_TYPE_RGB, false},
        {"BarLogAndTitle", {"--colorbar", "--log", "--title=Pa", "--colorbar-label=pressure", "-c", "magma"}, PNG_COLOR_TYPE_RGB, false},
        {"GrayBar", {"--colorbar", "-c", "gray"}, PNG_COLOR_TYPE_PALETTE, false},
        {"TitleOverFewColors", {"--title=Few colours", "--max=1e9"}, PNG_COLOR_TYPE_PALETTE, false},
        {"TitleOverManyColors", {"--title=Many colours", "-s", "2"}, PNG_COLOR_TYPE_RGB, false},
        {"MissingOpaque", {"--colorbar", "--table", "--missing-color=00ff00"}, PNG_COLOR_TYPE_RGB, false},
        {"MissingTransparentUnderATitle", {"--title=Holes", "--table", "--max=1e9"}, PNG_COLOR_TYPE_PALETTE, true},
        {"MissingTransparentBesideABar", {"--colorbar", "--table"}, PNG_COLOR_TYPE_RGB, true},
        {"MissingTransparentUnderManyColors", {"--title=Holes", "--table", "-s", "2"}, PNG_COLOR_TYPE_RGB, true},
        {"MissingTransparentAmongValues", {"--annotate=%.0f", "--table", "--max=1e9"}, PNG_COLOR_TYPE_RGB, true},
        {"MissingTransparentInAGrid", {"--colorbar", "--grid", "--table", "-s", "4"}, PNG_COLOR_TYPE_RGB, true},
        {"MissingOpaqueInAGrid", {"--grid", "--table", "-s", "4", "--missing-color=00ff00"}, PNG_COLOR_TYPE_RGB, false},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool table = std::find(c.options.begin(), c.options.end(), "--table") != c.options.end();
        const std::string text = table ? withHoles(matrixText(60, 45, 1, 1000)) : matrixText(60, 45, 1, 1000);
        TempDir dir;
        const Converted bmp = convert(text, c.options, dir);
        std::vector<std::string> png = c.options;
        png.insert(png.end(), {"-f", "png"});
        const Converted pngRun = convert(text, png, dir);
        int colorType = -1;
        const Pixels pixels = fromPng(pngRun.result.outputBytes, &colorType);
        EXPECT_EQ(colorType, c.colorType);
        EXPECT_EQ(transparentShowingBmp(pixels, bmp.pixels) > 0, c.transparent);
    }
}

// Bands of lines on four threads against one thread, in a canvas of several bands, and PNG:
// the same bytes.
TEST(ColorbarTest, ThreadsChangeNoByte) {
    const std::string text = matrixText(900, 500, -1, 1);
    for (const char* format : {"bmp", "png"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const std::vector<std::string> options{"--colorbar", "--title=Threads", "--min=-0.5", "-f", format};
        std::vector<std::string> one = options, four = options;
        one.insert(one.end(), {"-j", "1"});
        four.insert(four.end(), {"-j", "4"});
        const Converted single = convert(text, one, dir);
        const Converted many = convert(text, four, dir);
        EXPECT_EQ(single.result.outputBytes, many.result.outputBytes);
        EXPECT_EQ(single.result.out, many.result.out);
    }
}

namespace {

struct WorkersCase : NamedCase {
    int rows, columns;
    bool holes;                 // a table with missing cells, transparent
    std::vector<std::string> options;
    int colorType;
    std::size_t pieceBytes;
};

// Tiny pieces put cuts everywhere in the small canvases. The wide ones have rows longer than a
// piece and its 32 KiB dictionary, which the encoder asks for in parts that cut cells.
const WorkersCase kWorkersCases[] = {
    {"IndexedBar", 60, 45, false, {"--colorbar", "-c", "gray"}, PNG_COLOR_TYPE_PALETTE, 97},
    {"IndexedHolesTransparent", 60, 45, true, {"--title=Holes", "--max=1e9", "-s", "3"}, PNG_COLOR_TYPE_PALETTE, 97},
    {"TrueColourBar", 60, 45, false, {"--colorbar", "-s", "2"}, PNG_COLOR_TYPE_RGB, 97},
    {"TrueColourHolesTransparent", 60, 45, true, {"--colorbar"}, PNG_COLOR_TYPE_RGB, 97},
    {"IndexedRowsInParts", 2, 13000, false, {"--title=Wide", "--max=1e9", "-s", "3"}, PNG_COLOR_TYPE_PALETTE, 4000},
    {"TrueColourRowsInParts", 2, 4200, true, {"--colorbar", "-s", "3"}, PNG_COLOR_TYPE_RGB, 4000},
};

class CanvasPngOnWorkers : public ::testing::TestWithParam<WorkersCase> {};

}  // namespace

// A canvas's PNG file painted, filtered and deflated on four workers: the bytes of one worker's,
// and the pixels of the BMP file of the same canvas, indexed or true colour, with and without
// missing cells. In this process, where the pieces can be made small (support/InProcess.h).
TEST_P(CanvasPngOnWorkers, IsOneWorkersFileWithTheBmpsPixels) {
    const WorkersCase& c = GetParam();
    const std::string counts = matrixText(c.rows, c.columns, 1, 1000);
    TempDir dir;
    dir.write("in.txt", c.holes ? withHoles(counts) : counts);
    InProcessSetup setup;
    setup.directory = dir.path("");
    setup.pngPieces = PngPieces{c.pieceBytes};
    const auto run = [&](const char* threads, const char* format) {
        std::vector<std::string> arguments = c.options;
        if (c.holes) arguments.push_back("--table");
        arguments.insert(arguments.end(), {"-j", threads, "-f", format, dir.path("in.txt"), dir.path("out")});
        const InProcessRun outcome = runInProcess(arguments, {}, setup);
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        return outcome.picture;
    };
    const std::string one = run("1", "png"), four = run("4", "png");
    EXPECT_TRUE(one == four) << "four workers wrote other bytes than one";
    int colorType = -1;
    const Pixels pixels = fromPng(four, &colorType);
    EXPECT_EQ(colorType, c.colorType);
    const int transparent = transparentShowingBmp(pixels, fromBmp(run("4", "bmp")));
    EXPECT_EQ(transparent > 0, c.holes);
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasPngOnWorkers, ::testing::ValuesIn(kWorkersCases), CaseName());

// --scale enlarges the cells, not the text or the bar: the canvas grows by the picture's
// growth alone (the bar's tick labels are as wide on both: 0.2 and 0.1 apart for values 0 to 1).
TEST(ColorbarTest, ScaleEnlargesTheCellsAlone) {
    const std::string text = matrixText(100, 80, 0, 1);
    TempDir dir;
    const std::vector<std::string> options{"--colorbar", "--title=Scale", "--colorbar-label=unit", "--min=0", "--max=1"};
    std::vector<std::string> one = options, enlarged = options;
    one.insert(one.end(), {"-s", "2"});
    enlarged.insert(enlarged.end(), {"-s", "4"});
    const Converted small = convert(text, one, dir);
    const Converted large = convert(text, enlarged, dir);
    EXPECT_EQ(large.pixels.width - small.pixels.width, 2 * 80);
    EXPECT_EQ(large.pixels.height - small.pixels.height, 2 * 100);   // the bar is the picture's height, 200 and 400
}

// A font that cannot be loaded: one line naming it, exit 1, and no output left; checked before
// the input is read, so a bad input says nothing.
TEST(ColorbarTest, AFontThatCannotBeLoadedStopsTheRun) {
    TempDir dir;
    dir.write("in.txt", "not a matrix");
    dir.write("font.ttf", "not a font either");
    struct FontCase { std::string font; std::vector<std::string> others; };
    const FontCase cases[] = {{dir.path("missing.ttf"), {"--colorbar"}},
                              {dir.path("font.ttf"), {"--title=T"}},
                              {dir.path("font.ttf"), {}}};   // named but not needed: still checked
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.font);
        std::vector<std::string> args = c.others;
        args.insert(args.end(), {"--font=" + c.font, dir.path("in.txt"), dir.path("out.bmp")});
        const RunResult run = runProgram(args, dir.path("out.bmp"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "UNIX\nCould not load the font " + c.font + "\n");
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(run.outputExists);
    }
}

TEST(ColorbarTest, TheBarsLabelNeedsTheBar) {
    TempDir dir;
    dir.write("in.txt", "1 1\n1\n");
    const RunResult run = runProgram({"--colorbar-label=x", dir.path("in.txt"), dir.path("out.bmp")}, dir.path("out.bmp"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "UNIX\nOption --colorbar-label is for the colour bar: give --colorbar too\n"
                       "Usage: heatmap <infile.txt> <outfile.bmp>\nTry 'heatmap --help' for more information.\n");
    EXPECT_FALSE(run.outputExists);
}
