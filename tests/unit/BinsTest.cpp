// Bins: each reduction of small matrices into bins, partial edge bins and missing cells
// included, and the same bins bit for bit whatever stretches the cells come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/Bins.h"
#include "support/Floats.h"
#include "support/NamedCase.h"

namespace {

// The bins of cells (rows x columns, row by row), all added at once, and the NaN among them.
std::vector<float> binsOf(const std::vector<float>& cells, std::uint64_t rows, std::uint64_t columns,
                          std::uint64_t side, Reduction reduction, std::uint64_t* missing = nullptr) {
    Bins bins(rows, columns, side, reduction);
    bins.add(cells.data(), cells.size());
    std::uint64_t none = 0;
    const std::unique_ptr<Matrix<float>> values = bins.finish(missing ? *missing : none);
    std::vector<float> flat;
    for (int i = 0; i < values->getRows(); ++i)
        for (int j = 0; j < values->getColumns(); ++j) flat.push_back(values->get(i, j));
    return flat;
}

std::string shownFloats(const std::vector<float>& values) {
    std::string text;
    for (const float v : values) text += floatText(v) + " ";
    return text;
}

::testing::AssertionResult sameFloats(const char*, const char*, const std::vector<float>& actual,
                                      const std::vector<float>& expected) {
    bool same = actual.size() == expected.size();
    for (std::size_t k = 0; same && k < actual.size(); ++k) same = sameFloat(actual[k], expected[k]);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bins\n  " << shownFloats(actual) << "\ninstead of\n  "
                                         << shownFloats(expected);
}

struct ReductionCase : NamedCase {
    std::uint64_t rows, columns, side;
    Reduction reduction;
    std::vector<float> cells;
    std::vector<float> bins;
    std::uint64_t missing;
};

// 3 x 5 cells in bins of 2: the last row and the last column of bins hold fewer cells.
const std::vector<float> kThreeByFive = {1, 2, 3, 4, 5,        //
                                         6, 7, 8, 9, 10,       //
                                         11, 12, 13, 14, 15};
// Missing cells, a bin of nothing but (the top left), and infinities of both signs in one bin
// (the top right), whose sum is no number.
const std::vector<float> kHoles = {kNaN, kNaN, 2, kInf,        //
                                   kNaN, kNaN, kNaN, -kInf,    //
                                   1, kNaN, -3, 4};

const ReductionCase kReductionCases[] = {
    {"MeanOfPartialEdgeBins", 3, 5, 2, Reduction::Mean, kThreeByFive, {4, 6, 7.5f, 11.5f, 13.5f, 15}, 0},
    {"SumOfPartialEdgeBins", 3, 5, 2, Reduction::Sum, kThreeByFive, {16, 24, 15, 23, 27, 15}, 0},
    {"MaxOfPartialEdgeBins", 3, 5, 2, Reduction::Max, kThreeByFive, {7, 9, 10, 12, 14, 15}, 0},
    {"MinOfPartialEdgeBins", 3, 5, 2, Reduction::Min, kThreeByFive, {1, 3, 5, 11, 13, 15}, 0},
    {"OneBinOfAll", 3, 5, 5, Reduction::Mean, kThreeByFive, {8}, 0},
    {"MeanLeavesOutMissingCells", 3, 4, 2, Reduction::Mean, kHoles, {kNaN, kNaN, 1, 0.5f}, 2},
    {"SumLeavesOutMissingCells", 3, 4, 2, Reduction::Sum, kHoles, {kNaN, kNaN, 1, 1}, 2},
    {"MaxOfInfinitiesIsAValue", 3, 4, 2, Reduction::Max, kHoles, {kNaN, kInf, 1, 4}, 1},
    {"MinOfInfinitiesIsAValue", 3, 4, 2, Reduction::Min, kHoles, {kNaN, -kInf, 1, -3}, 1},
    // -0 alone sums to -0, not 0; of -0 and 0, the extreme is the first that comes.
    {"SumOfNegativeZeros", 1, 2, 2, Reduction::Sum, {-0.0f, -0.0f}, {-0.0f}, 0},
    {"MaxKeepsTheFirstOfEqualZeros", 2, 2, 2, Reduction::Max, {-0.0f, 0.0f, 0.0f, -0.0f}, {-0.0f}, 0},
    {"MinKeepsTheFirstOfEqualZeros", 2, 2, 2, Reduction::Min, {0.0f, -0.0f, -0.0f, 0.0f}, {0.0f}, 0},
    // In double, and rounded once: a sum in float would lose both ones, and give 5592405.5.
    {"MeanInDoubleThenRounded", 1, 3, 3, Reduction::Mean, {16777216, 1, 1}, {5592406}, 0},
    {"SumBeyondTheFloatsIsInfinity", 1, 2, 2, Reduction::Sum, {3e38f, 3e38f}, {kInf}, 0},
};

class Reductions : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(Reductions, GiveEachBinItsValue) {
    const ReductionCase& c = GetParam();
    std::uint64_t missing = 0;
    EXPECT_PRED_FORMAT2(sameFloats, binsOf(c.cells, c.rows, c.columns, c.side, c.reduction, &missing), c.bins);
    EXPECT_EQ(missing, c.missing);
}

INSTANTIATE_TEST_SUITE_P(Bins, Reductions, ::testing::ValuesIn(kReductionCases), CaseName());

// The order of a sum's additions: each row's run of a bin's cells first, then the runs top to
// bottom. 1e20 + 1 is 1e20 in double, so the ones vanish into their runs here; added cell by
// cell in text order, the second would survive ((1e20 + 1) - 1e20 + 1 = 1).
TEST(BinsSums, AddEachRowsRunThenTheRuns) {
    EXPECT_PRED_FORMAT2(sameFloats, binsOf({1e20f, 1, -1e20f, 1}, 2, 2, 2, Reduction::Sum), std::vector<float>{0});
}

// The stretches of one matrix at random cuts, reduced into parts first and in any order (as
// workers would), then added in text order: every bin the same, bit for bit, as from a
// single pass. The cells hold what makes a sum's order show: large and small magnitudes,
// both signs, both zeros, NaN and infinities.
TEST(BinsParts, AddUpToOnePassWhereverTheCellsAreCut) {
    std::mt19937_64 random(2024);
    const float kinds[] = {1e20f, -1e20f, 1, -1, 0.1f, 3.3e-5f, 0.0f, -0.0f, kNaN, kInf, -kInf, 7e30f};
    for (int round = 0; round < 300; ++round) {
        const std::uint64_t rows = 1 + random() % 9, columns = 1 + random() % 23, side = 1 + random() % 8;
        std::vector<float> cells(rows * columns);
        const std::size_t kindsUsed = random() % 3 == 0 ? 12 : 8;   // infinities and NaN a third of the time
        for (float& cell : cells) cell = kinds[random() % kindsUsed] * static_cast<float>(1 + random() % 5);
        for (const Reduction reduction : {Reduction::Mean, Reduction::Sum, Reduction::Max, Reduction::Min}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", " << rows << " x " << columns << " in bins of "
                                              << side << ", reduction " << static_cast<int>(reduction));
            Bins whole(rows, columns, side, reduction);
            whole.add(cells.data(), cells.size());
            std::vector<std::uint64_t> cuts = {0, cells.size()};
            for (int k = random() % 6; k > 0; --k) cuts.push_back(random() % (cells.size() + 1));
            std::sort(cuts.begin(), cuts.end());
            Bins cut(rows, columns, side, reduction);
            std::vector<Bins::Part> parts(cuts.size() - 1);
            for (std::size_t p = parts.size(); p-- > 0;)   // the last first
                cut.reduce(cells.data() + cuts[p], cuts[p], cuts[p + 1] - cuts[p], parts[p]);
            for (const Bins::Part& part : parts) cut.add(part);
            EXPECT_EQ(cut.next(), cells.size());
            std::uint64_t wholeMissing = 0, cutMissing = 0;
            const std::unique_ptr<Matrix<float>> a = whole.finish(wholeMissing), b = cut.finish(cutMissing);
            EXPECT_EQ(cutMissing, wholeMissing);
            for (int i = 0; i < a->getRows(); ++i)
                for (int j = 0; j < a->getColumns(); ++j)
                    ASSERT_TRUE(sameFloat(b->get(i, j), a->get(i, j)))
                        << "bin (" << i << ", " << j << "): " << floatText(b->get(i, j)) << " instead of "
                        << floatText(a->get(i, j));
        }
    }
}

// The bins as their definition gives them, one bin at a time with nothing shared between
// bins: a run is a bin's cells on one row, summed left to right in double from -0 with NaN
// left out (or its first extreme), and the runs go into the bin top to bottom.
std::vector<float> binsByDefinition(const std::vector<float>& cells, std::uint64_t rows, std::uint64_t columns,
                                    std::uint64_t side, Reduction reduction) {
    const bool sums = reduction == Reduction::Mean || reduction == Reduction::Sum;
    const std::uint64_t binRows = (rows + side - 1) / side, binColumns = (columns + side - 1) / side;
    std::vector<float> bins;
    bins.reserve(binRows * binColumns);
    for (std::uint64_t bi = 0; bi < binRows; ++bi)
        for (std::uint64_t bj = 0; bj < binColumns; ++bj) {
            double bin = sums ? -0.0 : kNaN;
            std::uint64_t values = 0;
            for (std::uint64_t i = bi * side; i < std::min(rows, (bi + 1) * side); ++i) {
                double run = sums ? -0.0 : kNaN;
                for (std::uint64_t j = bj * side; j < std::min(columns, (bj + 1) * side); ++j) {
                    const double cell = cells[i * columns + j];
                    if (sums && cell == cell) run += cell, ++values;
                    if (reduction == Reduction::Max && (cell > run || run != run)) run = cell;
                    if (reduction == Reduction::Min && (cell < run || run != run)) run = cell;
                }
                if (sums) bin += run;
                if (reduction == Reduction::Max && (run > bin || bin != bin)) bin = run;
                if (reduction == Reduction::Min && (run < bin || bin != bin)) bin = run;
            }
            if (reduction == Reduction::Mean) bin = values > 0 ? bin / static_cast<double>(values) : kNaN;
            if (reduction == Reduction::Sum && values == 0) bin = kNaN;
            bins.push_back(bin != bin ? kNaN : static_cast<float>(bin));
        }
    return bins;
}

// The runs of the sides that have a loop of their own (2, 4, 8) and of those that take the
// general one, on rows as wide as a few sides and then some, so that the last bin column is
// narrower: every bin the same, bit for bit, as by definition, added all at once and in parts
// cut at random, and the whole bin rows reduced on their own. The cells mix magnitudes whose
// sums show any change of order, both zeros, NaN and both infinities.
TEST(BinsRuns, GiveTheBinsOfTheirDefinitionForEverySide) {
    std::mt19937_64 random(4242);
    const float kinds[] = {1e20f, -1e20f, 1, -1, 0.1f, 3.3e-5f, 0.0f, -0.0f, kNaN, kInf, -kInf, 7e30f};
    std::vector<Bins::Tally> room;
    for (std::uint64_t side = 1; side <= 9; ++side)
        for (int round = 0; round < 40; ++round) {
            const std::uint64_t rows = 1 + random() % (2 * side + 3);
            const std::uint64_t columns = side * (random() % 5) + 1 + random() % (side + 1);
            std::vector<float> cells(rows * columns);
            for (float& cell : cells) cell = kinds[random() % 12] * static_cast<float>(1 + random() % 5);
            for (const Reduction reduction : {Reduction::Mean, Reduction::Sum, Reduction::Max, Reduction::Min}) {
                SCOPED_TRACE(::testing::Message() << "round " << round << ", " << rows << " x " << columns
                                                  << " in bins of " << side << ", reduction "
                                                  << static_cast<int>(reduction));
                const std::vector<float> expected = binsByDefinition(cells, rows, columns, side, reduction);
                ASSERT_PRED_FORMAT2(sameFloats, binsOf(cells, rows, columns, side, reduction), expected);
                std::vector<std::uint64_t> cuts = {0, cells.size()};
                cuts.reserve(6);
                for (int k = random() % 5; k > 0; --k) cuts.push_back(random() % (cells.size() + 1));
                std::sort(cuts.begin(), cuts.end());
                Bins cut(rows, columns, side, reduction);
                Bins::Part part;
                for (std::size_t p = 0; p + 1 < cuts.size(); ++p) {
                    cut.reduce(cells.data() + cuts[p], cuts[p], cuts[p + 1] - cuts[p], part);
                    cut.add(part);
                }
                std::uint64_t missing = 0;
                const std::unique_ptr<Matrix<float>> values = cut.finish(missing);
                const std::vector<float> flat(values->row(0), values->row(0) + expected.size());
                ASSERT_PRED_FORMAT2(sameFloats, flat, expected);
                // The whole bin rows alone, without Bins of their own, from a reducer of one bin
                // row; room left from the round before.
                const std::uint64_t binRows = rows / side, binColumns = (columns + side - 1) / side;
                const Bins reducer(side, columns, side, reduction);
                std::vector<float> whole(binRows * binColumns);
                const std::uint64_t wholeMissing = reducer.reduceWholeRows(cells.data(), binRows, room, whole.data());
                const std::vector<float> expectedWhole(expected.begin(), expected.begin() + whole.size());
                ASSERT_PRED_FORMAT2(sameFloats, whole, expectedWhole);
                EXPECT_EQ(wholeMissing, std::uint64_t(std::count_if(whole.begin(), whole.end(), [](float v) { return v != v; })));
            }
        }
}

// A sparse matrix's entries, sorted row by row, reduced straight into the bins: every bin the
// same, bit for bit, as the matrix laid out whole (absent cells 0, or missing) added in text
// order. The entries hold both zeros, so that where a bin's first zero is an absent 0 or a
// -0 shows, and what makes a sum's order show; some bins have no entry, some no absent cell.
TEST(BinsEntries, GiveWhatTheCellsLaidOutGive) {
    std::mt19937_64 random(77);
    const float kinds[] = {0.0f, -0.0f, -0.0f, 1e20f, -1e20f, 1, -1, 0.1f, 3.3e-5f, 7e30f, kNaN, kInf, -kInf};
    for (int round = 0; round < 400; ++round) {
        const std::uint64_t rows = 1 + random() % 11, columns = 1 + random() % 19, side = 1 + random() % 7;
        const bool absentIsZero = random() % 2 == 0;
        const std::uint64_t density = random() % 5;   // an entry in (density + 1) of every 5 cells, or so
        const std::size_t kindsUsed = random() % 3 == 0 ? 13 : 10;
        std::vector<float> cells(rows * columns, absentIsZero ? 0.0f : kNaN);
        std::vector<CellEntry> entries;
        for (std::uint32_t i = 0; i < rows; ++i)
            for (std::uint32_t j = 0; j < columns; ++j) {
                if (random() % 5 > density) continue;
                const float value = kinds[random() % kindsUsed] * static_cast<float>(1 + random() % 4);
                entries.push_back(CellEntry{i, j, value});
                cells[i * columns + j] = value;
            }
        for (const Reduction reduction : {Reduction::Mean, Reduction::Sum, Reduction::Max, Reduction::Min}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", " << rows << " x " << columns << " in bins of "
                                              << side << ", reduction " << static_cast<int>(reduction)
                                              << (absentIsZero ? ", absent 0" : ", absent missing"));
            std::uint64_t wholeMissing = 0, entriesMissing = 0;
            const std::vector<float> whole = binsOf(cells, rows, columns, side, reduction, &wholeMissing);
            Bins bins(rows, columns, side, reduction);
            bins.addEntries(entries.data(), entries.size(), absentIsZero);
            EXPECT_EQ(bins.next(), cells.size());
            const std::unique_ptr<Matrix<float>> values = bins.finish(entriesMissing);
            std::vector<float> flat;
            for (int i = 0; i < values->getRows(); ++i)
                for (int j = 0; j < values->getColumns(); ++j) flat.push_back(values->get(i, j));
            EXPECT_EQ(entriesMissing, wholeMissing);
            ASSERT_PRED_FORMAT2(sameFloats, flat, whole);
        }
    }
}

TEST(BinsParts, RememberTheLastCell) {
    Bins bins(2, 3, 2, Reduction::Mean);
    const float cells[] = {1, 2, 3, 4, 5};
    bins.add(cells, 2);
    bins.add(cells + 2, 3);
    EXPECT_EQ(bins.next(), 5u);
    EXPECT_EQ(bins.lastCell(), 5.0f);
}

}  // namespace
