// The ticks of an axis of bins at nice indices of the matrix's rows: which indices (a table of
// matrices, bins and pitches worked by hand), and where each stands: inside the bin that holds
// its row, a pitch or more from the next, in the axis's order when it is turned over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "image/IndexTicks.h"
#include "support/NamedCase.h"

namespace {

TEST(IndexTicks, NiceStepIsTheLeastOneTwoOrFiveTimesAPowerOfTen) {
    const std::uint64_t steps[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 5}, {6, 10}, {11, 20}, {144, 200}, {201, 500},
                                      {32000, 50000}, {20971520, 50000000}};
    for (const auto& [least, nice] : steps) EXPECT_EQ(niceStep(least), nice) << least;
}

struct IndexCase : NamedCase {
    std::uint64_t count, binSide;
    int cellPixels, pitch;
    std::uint64_t step, ticks;   // the indices are 0, step, 2 step, ...: ticks of them
    std::uint64_t first = 0;     // from 1: 1 where it stands apart, then step, 2 step, ...
    bool firstShown = true;
};

std::vector<std::uint64_t> expectedIndices(const IndexCase& c) {
    std::vector<std::uint64_t> indices;
    if (c.first != 0 && c.firstShown) indices.push_back(c.first);
    for (std::uint64_t index = c.first == 0 ? 0 : c.step; index < c.first + c.count; index += c.step) indices.push_back(index);
    return indices;
}

// The rows a pitch spans are pitch x binSide / cellPixels, rounded up; the step is the least
// nice number of rows at least that.
const IndexCase kIndexCases[] = {
    // --fit=800x600 on 2000 x 3000: bins of 9 rows, 223 pixels; 16 pixels span 144 rows.
    {"BinsOfNine", 2000, 9, 1, 16, 200, 10},
    {"AMillionRows", 1000000, 2000, 1, 16, 50000, 20},
    // Cells one for one, enlarged to 5 pixels: every 5th, as auto thins names.
    {"EnlargedCells", 100, 1, 5, 16, 5, 20},
    {"CellsOfAPixel", 300, 1, 1, 16, 20, 15},
    // Fewer rows than a step: the first alone.
    {"FewRows", 7, 3, 1, 2, 10, 1},
    {"OneRow", 1, 1, 1, 16, 20, 1},
    // Row 200 alone in the last bin, the 101st.
    {"ALastBinOfOneRow", 201, 2, 1, 16, 50, 5},
    // The largest count a side: steps of 5 x 10^7, the products within 64 bits.
    {"LargestCount", 2147483647, 1048576, 1, 20, 50000000, 43},
    // A Matrix Market file's rows 1 to 1000: 1, then 200 to 1000, 199 rows (22 pixels) past 1.
    {"FromOne", 1000, 9, 1, 16, 200, 6, 1, true},
    // 1 stands 99 pixels before 100, less than the pitch: the multiples alone.
    {"FromOneTooCloseToTheFirstStep", 1000, 1, 1, 100, 100, 10, 1, false},
    // A step of 1 holds the first row among its multiples.
    {"FromOneEveryRow", 5, 1, 20, 16, 1, 5, 1, false},
    {"FromOneFewerThanAStep", 7, 3, 1, 2, 10, 1, 1, true},
};

class IndexTicksOf : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexTicksOf, AreTheNiceIndicesInsideTheirBins) {
    const IndexCase& c = GetParam();
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        const std::vector<IndexTick> ticks = indexTicks({c.count, c.binSide, reversed, c.first}, c.cellPixels, c.pitch);
        ASSERT_EQ(ticks.size(), c.ticks);
        const std::vector<std::uint64_t> indices = expectedIndices(c);
        ASSERT_EQ(indices.size(), c.ticks);
        const std::uint64_t bins = (c.count + c.binSide - 1) / c.binSide;
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            const IndexTick& tick = ticks[reversed ? ticks.size() - 1 - k : k];
            EXPECT_EQ(tick.index, indices[k]);
            // The pixel it stands in is its bin's, counted from the other end when reversed.
            const std::uint64_t bin = (tick.index - c.first) / c.binSide;
            const auto pixel = static_cast<std::uint64_t>(std::floor(tick.middle / c.cellPixels));
            EXPECT_EQ(pixel, reversed ? bins - 1 - bin : bin) << tick.index;
        }
        for (std::size_t k = 1; k < ticks.size(); ++k) EXPECT_GE(ticks[k].middle - ticks[k - 1].middle, c.pitch);
    }
}

INSTANTIATE_TEST_SUITE_P(Axes, IndexTicksOf, ::testing::ValuesIn(kIndexCases), CaseName());

// Row r stands where it lies in its bin: the first of a bin of 4 a quarter of the way in.
TEST(IndexTicks, StandWhereTheirRowsLieInTheirBins) {
    const std::vector<IndexTick> ticks = indexTicks({40, 4, false}, 1, 2);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[1].index, 10u);
    EXPECT_DOUBLE_EQ(ticks[1].middle, 10.5 / 4);
    const std::vector<IndexTick> turned = indexTicks({40, 4, true}, 1, 2);
    EXPECT_EQ(turned.front().index, 30u);
    EXPECT_DOUBLE_EQ(turned.back().middle, 10 - 0.5 / 4);
    EXPECT_TRUE(indexTicks({0, 4, false}, 1, 2).empty());
}

}  // namespace
