// The labels beside the picture: which are shown (auto keeps the first and never lets two
// overlap, all shows each, N every N-th), where they stand (each centred on its row or column,
// beside the picture, never on it), and the names the picture's rows and columns get.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "stages/CanvasStage.h"
#include "image/CanvasLayout.h"
#include "image/LabelLayout.h"
#include "image/TextDrawing.h"

namespace {

const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::unique_ptr<TextDrawing> font() {
    struct stat status;
    return ::stat(kFont, &status) == 0 ? TextDrawing::open(kFont) : nullptr;
}

std::vector<std::string> indices(int count) {
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) names.push_back(std::to_string(k));
    return names;
}

// The boxes of the texts' ink may touch nowhere.
bool overlap(const CanvasText& a, const CanvasText& b) {
    return a.left < b.left + b.bitmap.width && b.left < a.left + a.bitmap.width && a.top < b.top + b.bitmap.height &&
           b.top < a.top + a.bitmap.height;
}

void expectApart(const AxisTexts& axis) {
    for (std::size_t a = 0; a < axis.texts.size(); ++a)
        for (std::size_t b = a + 1; b < axis.texts.size(); ++b) EXPECT_FALSE(overlap(axis.texts[a], axis.texts[b])) << a << " " << b;
}

TEST(LabelLayout, AutoShowsTheFirstAndNeverOverlaps) {
    const std::unique_ptr<TextDrawing> drawing = font();
    if (!drawing) GTEST_SKIP() << "DejaVu Sans is missing";
    for (const int cellPixels : {1, 3, 7, 16, 40}) {
        SCOPED_TRACE(::testing::Message() << cellPixels << " pixels a cell");
        const AxisRequest request{indices(300), cellPixels, {LabelChoice::Mode::Auto, 1}};
        const AxisTexts rows = layOutRowLabels(request, *drawing, 14, 4);
        const AxisTexts columns = layOutColumnLabels(request, *drawing, 14, 4);
        for (const AxisTexts* axis : {&rows, &columns}) {
            ASSERT_FALSE(axis->texts.empty());
            expectApart(*axis);
        }
        // Row labels stand left of the picture (x < 0), column labels below it (y > 0).
        for (const CanvasText& text : rows.texts) EXPECT_LE(text.left + text.bitmap.width, 0);
        for (const CanvasText& text : columns.texts) EXPECT_GT(text.top, 0);
        // The first row's label is centred on it.
        const CanvasText& first = rows.texts.front();
        EXPECT_NEAR(first.top + first.bitmap.height / 2.0, cellPixels / 2.0, 14);
    }
}

TEST(LabelLayout, AllAndEveryNth) {
    const std::unique_ptr<TextDrawing> drawing = font();
    if (!drawing) GTEST_SKIP() << "DejaVu Sans is missing";
    const int pitch = labelPitch(*drawing, 14);
    EXPECT_EQ(layOutRowLabels({indices(12), pitch, {LabelChoice::Mode::All, 1}}, *drawing, 14, 4).texts.size(), 12u);
    EXPECT_EQ(layOutRowLabels({indices(12), pitch, {LabelChoice::Mode::Every, 5}}, *drawing, 14, 4).texts.size(), 3u);
    EXPECT_TRUE(layOutRowLabels({indices(12), pitch, {}}, *drawing, 14, 4).texts.empty());
    // At the pitch all need, they stand apart.
    expectApart(layOutRowLabels({indices(40), pitch, {LabelChoice::Mode::All, 1}}, *drawing, 14, 4));
    expectApart(layOutColumnLabels({indices(40), pitch, {LabelChoice::Mode::All, 1}}, *drawing, 14, 4));
}

// With --origin=lower the axis's first row is the picture's last: thinning counts from it,
// so that row 0 keeps its label wherever the picture puts it.
TEST(LabelLayout, AnAxisFirstAtItsEndIsThinnedFromThere) {
    const std::unique_ptr<TextDrawing> drawing = font();
    if (!drawing) GTEST_SKIP() << "DejaVu Sans is missing";
    const int pitch = labelPitch(*drawing, 14);
    const auto middleOf = [](const CanvasText& text) { return text.top + text.bitmap.height / 2.0; };
    struct ThinnedCase { const char* name; int count, cellPixels; LabelChoice choice; int shown; };
    const ThinnedCase cases[] = {
        {"every 5th of 12", 12, pitch, {LabelChoice::Mode::Every, 5}, 3},
        {"auto on 30", 30, pitch / 2 + 1, {LabelChoice::Mode::Auto, 1}, 15},
        {"auto on 300 of a pixel", 300, 1, {LabelChoice::Mode::Auto, 1}, 15},
    };
    for (const ThinnedCase& thinned : cases) {
        SCOPED_TRACE(thinned.name);
        AxisRequest request{indices(thinned.count), thinned.cellPixels, thinned.choice};
        request.firstAtEnd = true;
        const AxisTexts rows = layOutRowLabels(request, *drawing, 14, 4);
        ASSERT_EQ(rows.texts.size(), static_cast<std::size_t>(thinned.shown));
        expectApart(rows);
        // The last label is the bottom row's, the picture's first: centred on it, as a digit is.
        EXPECT_NEAR(middleOf(rows.texts.back()), (thinned.count - 0.5) * thinned.cellPixels, 3);
        for (std::size_t n = 1; n < rows.texts.size(); ++n) EXPECT_LT(rows.texts[n - 1].top, rows.texts[n].top);
    }
}

// Where the bottom row is labelled and the cells are small, its label reaches below the
// picture, and the first column's reaches left of it: the two must not meet in the corner.
TEST(LabelLayout, TheCornerKeepsTheBottomRowsLabelFromTheFirstColumns) {
    const std::unique_ptr<TextDrawing> drawing = font();
    if (!drawing) GTEST_SKIP() << "DejaVu Sans is missing";
    std::vector<std::string> longNames;
    for (int k = 0; k < 301; ++k) longNames.push_back("column number " + std::to_string(k));
    struct CornerCase { const char* name; int count, cellPixels; std::vector<std::string> columnNames; };
    const CornerCase cases[] = {
        {"indices of a pixel each", 301, 1, indices(301)},
        {"names turned", 301, 1, longNames},
        {"indices of 3 pixels", 41, 3, indices(41)},
    };
    for (const CornerCase& corner : cases) {
        SCOPED_TRACE(corner.name);
        CanvasRequest request;
        request.pictureWidth = request.pictureHeight = corner.count * corner.cellPixels;
        request.cellRows = request.cellColumns = corner.count;
        const LabelChoice autoChoice{LabelChoice::Mode::Auto, 1};
        // The bottom row labelled, as --origin=lower labels row 0 there.
        request.rowLabels = AxisRequest{indices(corner.count), corner.cellPixels, autoChoice};
        request.rowLabels->firstAtEnd = true;
        request.columnLabels = AxisRequest{corner.columnNames, corner.cellPixels, autoChoice};
        const std::optional<Canvas> canvas = layOutCanvas(request, *drawing);
        ASSERT_TRUE(canvas);
        const CanvasBox& picture = canvas->picture();
        std::vector<const CanvasText*> rowTexts, columnTexts;
        for (const CanvasText& text : canvas->texts())
            (text.top >= picture.top + picture.height ? columnTexts : rowTexts).push_back(&text);
        ASSERT_FALSE(rowTexts.empty());
        ASSERT_FALSE(columnTexts.empty());
        // The bottom row's label does reach below the picture: the case is the one it is meant to be.
        EXPECT_GT(rowTexts.back()->top + rowTexts.back()->bitmap.height, picture.top + picture.height);
        for (const CanvasText* row : rowTexts)
            for (const CanvasText* column : columnTexts) EXPECT_FALSE(overlap(*row, *column)) << row->top << " " << column->left;
    }
}

TEST(LabelLayout, ALongNameIsCutAtTwentyEms) {
    const std::unique_ptr<TextDrawing> drawing = font();
    if (!drawing) GTEST_SKIP() << "DejaVu Sans is missing";
    const AxisTexts rows = layOutRowLabels({{std::string(500, 'W')}, 20, {LabelChoice::Mode::All, 1}}, *drawing, 14, 4);
    ASSERT_EQ(rows.texts.size(), 1u);
    EXPECT_LE(rows.texts[0].bitmap.width, 20 * 14);
}

TEST(PictureNames, FollowTheirRowsAndColumns) {
    const std::vector<std::string> rows = {"a", "b", "c"}, columns = {"x", "y"};
    const PictureNames plain = pictureNames(3, 2, 1, 3, 2, {rows, columns}, {});
    EXPECT_EQ(plain.rows, rows);
    EXPECT_EQ(plain.columns, columns);
    const PictureNames transposed = pictureNames(3, 2, 1, 3, 2, {rows, columns}, {true, false});
    EXPECT_EQ(transposed.rows, columns);
    EXPECT_EQ(transposed.columns, rows);
    const PictureNames lower = pictureNames(3, 2, 1, 3, 2, {rows, columns}, {false, true});
    EXPECT_EQ(lower.rows, (std::vector<std::string>{"c", "b", "a"}));
    // Without names, the indices from 0; bins of 4 are named after their first row.
    const PictureNames bins = pictureNames(3, 2, 4, 10, 7, {}, {});
    EXPECT_EQ(bins.rows, (std::vector<std::string>{"0", "4", "8"}));
    EXPECT_EQ(bins.columns, (std::vector<std::string>{"0", "4"}));
    // Without names, an axis is one of the matrix's rows (columns), for ticks at nice
    // indices; one of names is not.
    ASSERT_TRUE(bins.rowIndices && bins.columnIndices);
    EXPECT_EQ(bins.rowIndices->count, 10u);
    EXPECT_EQ(bins.columnIndices->count, 7u);
    EXPECT_EQ(bins.rowIndices->binSide, 4u);
    EXPECT_FALSE(bins.rowIndices->reversed);
    EXPECT_FALSE(plain.rowIndices || plain.columnIndices);
    EXPECT_TRUE(pictureNames(3, 2, 1, 3, 2, {}, {}).rowIndices);
    // A Matrix Market file counts its rows from 1: so do its names and its indices.
    const PictureNames fromOne = pictureNames(3, 2, 4, 10, 7, {{}, {}, 1}, {});
    EXPECT_EQ(fromOne.rows, (std::vector<std::string>{"1", "5", "9"}));
    ASSERT_TRUE(fromOne.rowIndices);
    EXPECT_EQ(fromOne.rowIndices->first, 1u);
    const PictureNames namedRows = pictureNames(3, 2, 4, 10, 7, {{"a", "e", "i"}, {}}, {});
    EXPECT_FALSE(namedRows.rowIndices);
    EXPECT_TRUE(namedRows.columnIndices);
    // Transposed, the columns go down the picture; with the origin lower, the rows run upwards.
    const PictureNames turned = pictureNames(3, 2, 4, 10, 7, {}, {true, true});
    ASSERT_TRUE(turned.rowIndices && turned.columnIndices);
    EXPECT_EQ(turned.rowIndices->count, 7u);
    EXPECT_TRUE(turned.rowIndices->reversed);
    EXPECT_EQ(turned.columnIndices->count, 10u);
    EXPECT_FALSE(turned.columnIndices->reversed);
}

// On an axis of bins of indices, auto marks the multiples of a nice step where their rows lie
// (each label the index's own text); all still names every bin after its first row.
TEST(LabelLayout, BinsOfIndicesAreMarkedAtNiceIndices) {
    const std::unique_ptr<TextDrawing> drawing = font();
    if (!drawing) GTEST_SKIP() << "DejaVu Sans is missing";
    const PictureNames names = pictureNames(112, 2, 9, 1000, 10, {}, {});
    const AxisRequest request{names.rows, 1, {LabelChoice::Mode::Auto, 1}, 0, names.rowIndices};
    const AxisTexts rows = layOutRowLabels(request, *drawing, 14, 4);
    const std::vector<IndexTick> ticks = indexTicks(*names.rowIndices, 1, labelPitch(*drawing, 14));
    ASSERT_EQ(rows.texts.size(), ticks.size());
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_EQ(ticks[1].index % 100, 0u);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const TextBitmap drawn = drawing->draw(std::to_string(ticks[k].index), 14);
        EXPECT_EQ(rows.texts[k].bitmap.width, drawn.width) << ticks[k].index;
    }
    expectApart(rows);
    AxisRequest all = request;
    all.choice = {LabelChoice::Mode::All, 1};
    all.cellPixels = labelPitch(*drawing, 14);
    EXPECT_EQ(layOutRowLabels(all, *drawing, 14, 4).texts.size(), 112u);
    // With --fit the box decides the cells' pixels: all and every 3rd keep a line apart.
    all.keptApart = true;
    EXPECT_EQ(layOutRowLabels(all, *drawing, 14, 4).texts.size(), 112u);
    all.cellPixels = 1;
    const AxisTexts thinned = layOutRowLabels(all, *drawing, 14, 4);
    const std::size_t cellsAPitch = static_cast<std::size_t>(labelPitch(*drawing, 14));
    EXPECT_EQ(thinned.texts.size(), (112 + cellsAPitch - 1) / cellsAPitch);
    expectApart(thinned);
    all.choice = {LabelChoice::Mode::Every, 3};
    const std::size_t every = 3 * ((cellsAPitch + 2) / 3);
    EXPECT_EQ(layOutRowLabels(all, *drawing, 14, 4).texts.size(), (112 + every - 1) / every);
}

}  // namespace
