// What a canvas in a --fit box holds (heldByBox): the text shrunk before anything is left out,
// the parts kept in their order, the picture left a quarter of each side whatever its counts,
// and the same answer when asked again about what it held.
#include <gtest/gtest.h>

#include <optional>

#include "image/CanvasLayout.h"
#include "support/NamedCase.h"

namespace {

struct Parts {
    bool bar, barLabel, title, rowLabels, columnLabels;
};

struct HeldCase : NamedCase {
    int width, height;
    Parts wanted;
    bool anything;   // false: the picture alone
    Parts held;
    int leastFont, mostFont;   // the cap on the text lies between these
};

constexpr Parts kEverything{true, true, true, true, true};
constexpr Parts kNothing{false, false, false, false, false};

const HeldCase kHeldCases[] = {
    // Room for all at the counts' own text: the cap lies beyond 12.
    {"Screen", 1920, 1080, kEverything, true, kEverything, 13, 1 << 16},
    // The bar at 8 pixels takes some 110 across, more than 100 leaves beside a quarter.
    // The parts kept at 8 pixels may then take larger text, never the counts' own 12.
    {"NoRoomForTheBar", 100, 80, kEverything, true, {false, false, true, true, false}, 8, 11},
    {"BarAndTitleInASmallBox", 160, 120, {true, false, true, false, false}, true, {true, false, true, false, false}, 8, 11},
    {"FlatBox", 300, 50, {true, false, false, false, false}, true, kNothing, 8, 1 << 16},
    {"TallBox", 50, 300, {false, false, true, true, false}, true, {false, false, true, true, false}, 8, 1 << 16},
    // The margins alone leave less than a quarter.
    {"Tiny", 10, 10, kEverything, false, kNothing, 0, 0},
    {"OnePixel", 1, 1, kNothing, false, kNothing, 0, 0},
};

CanvasRoomRequest requestOf(int width, int height, Parts parts) {
    return CanvasRoomRequest{0, 0, width, height, parts.bar, parts.barLabel, parts.title, parts.rowLabels, parts.columnLabels};
}

class HeldByBox : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldByBox, KeepsWhatLeavesThePictureAQuarter) {
    const HeldCase& c = GetParam();
    const std::optional<CanvasRoomRequest> held = heldByBox(requestOf(c.width, c.height, c.wanted));
    ASSERT_EQ(held.has_value(), c.anything);
    if (!held) return;
    EXPECT_EQ(held->bar, c.held.bar);
    EXPECT_EQ(held->barLabel, c.held.barLabel);
    EXPECT_EQ(held->title, c.held.title);
    EXPECT_EQ(held->rowLabels, c.held.rowLabels);
    EXPECT_EQ(held->columnLabels, c.held.columnLabels);
    EXPECT_GE(held->mostFontPixels, c.leastFont);
    EXPECT_LE(held->mostFontPixels, c.mostFont);
    // Whatever the counts (which make the text larger, up to the cap), the picture keeps its share.
    for (const int count : {1, 100, 1000, 100000}) {
        CanvasRoomRequest counted = *held;
        counted.cellRows = counted.cellColumns = count;
        const CanvasRoom room = canvasRoomAtMost(counted);
        EXPECT_GE(c.width - room.across, std::max(1, c.width / kPictureShareOfBox)) << count;
        EXPECT_GE(c.height - room.down, std::max(1, c.height / kPictureShareOfBox)) << count;
    }
    // Asked about what it held, it holds the same: the canvas's layout asks so after the
    // readers chose the grid for the first answer.
    const std::optional<CanvasRoomRequest> again = heldByBox(*held);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bar, held->bar);
    EXPECT_EQ(again->title, held->title);
    EXPECT_EQ(again->rowLabels, held->rowLabels);
    EXPECT_EQ(again->mostFontPixels, held->mostFontPixels);
}

INSTANTIATE_TEST_SUITE_P(Boxes, HeldByBox, ::testing::ValuesIn(kHeldCases), CaseName());

TEST(CanvasSizes, FollowTheCapOnTheText) {
    EXPECT_EQ(canvasSizes(1000, 1000).fontPixels, 24);
    EXPECT_EQ(canvasSizes(1000, 1000, 9).fontPixels, 9);
    EXPECT_EQ(canvasSizes(1000, 1000, 40).fontPixels, 24);   // a cap, never an enlargement
    EXPECT_EQ(canvasSizes(1000, 1000, 9).titlePixels, (5 * 9 + 2) / 4);
}

}  // namespace
