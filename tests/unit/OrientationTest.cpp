// Orientation: the picture's cells from the matrix's, transposed and upside down, on one
// worker and on several, for shapes that cut the transposition's tiles anywhere.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/Orientation.h"
#include "support/NamedCase.h"

namespace {

std::unique_ptr<Matrix<float>> matrixOf(int rows, int columns, const std::vector<float>& cells) {
    auto values = std::make_unique<Matrix<float>>(rows, columns);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) values->get(i, j) = cells[static_cast<std::size_t>(i * columns + j)];
    return values;
}

std::vector<float> cellsOf(const Matrix<float>& values) {
    std::vector<float> cells;
    for (int i = 0; i < values.getRows(); ++i)
        for (int j = 0; j < values.getColumns(); ++j) cells.push_back(values.get(i, j));
    return cells;
}

struct OrientationCase : NamedCase {
    Orientation orientation;
    int rows, columns;               // of the picture
    std::vector<float> cells;        // the picture's, row by row from the top
};

// The matrix   1 2 3
//              4 5 6
const OrientationCase kOrientationCases[] = {
    {"AsItLies", {false, false}, 2, 3, {1, 2, 3, 4, 5, 6}},
    {"RowZeroAtTheBottom", {false, true}, 2, 3, {4, 5, 6, 1, 2, 3}},
    {"Transposed", {true, false}, 3, 2, {1, 4, 2, 5, 3, 6}},
    // Transposed, then upside down: a quarter turn to the left, column 0 the bottom line.
    {"TransposedWithRowZeroAtTheBottom", {true, true}, 3, 2, {3, 6, 2, 5, 1, 4}},
};

class Orientations : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientations, PlaceEveryCell) {
    const OrientationCase& c = GetParam();
    const Workers one(1);
    const std::unique_ptr<Matrix<float>> picture = oriented(matrixOf(2, 3, {1, 2, 3, 4, 5, 6}), c.orientation, one);
    EXPECT_EQ(picture->getRows(), c.rows);
    EXPECT_EQ(picture->getColumns(), c.columns);
    EXPECT_EQ(cellsOf(*picture), c.cells);
}

INSTANTIATE_TEST_SUITE_P(Picture, Orientations, ::testing::ValuesIn(kOrientationCases), CaseName());

TEST(Orientation, OfEmptyMatricesSwapsTheCounts) {
    const Workers one(1);
    const std::unique_ptr<Matrix<float>> wide = oriented(std::make_unique<Matrix<float>>(0, 7), {true, true}, one);
    EXPECT_EQ(wide->getRows(), 7);
    EXPECT_EQ(wide->getColumns(), 0);
    const std::unique_ptr<Matrix<float>> tall = oriented(std::make_unique<Matrix<float>>(7, 0), {false, true}, one);
    EXPECT_EQ(tall->getRows(), 7);
    EXPECT_EQ(tall->getColumns(), 0);
}

// Sides of one tile, of more and of less, odd row counts (a middle row that stays), and bands
// of rows shared among four workers.
TEST(Orientation, OfLargerMatricesOnSeveralWorkers) {
    const int shapes[][2] = {{130, 70}, {64, 64}, {1, 200}, {201, 1}, {129, 131}};
    for (const int workerCount : {1, 4}) {
        const Workers workers(workerCount);
        for (const auto& shape : shapes) {
            const int rows = shape[0], columns = shape[1];
            for (const bool transposed : {false, true}) {
                for (const bool upsideDown : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << rows << " x " << columns << ", transposed " << transposed
                                                      << ", upside down " << upsideDown << ", " << workerCount << " workers");
                    auto values = std::make_unique<Matrix<float>>(rows, columns);
                    for (int i = 0; i < rows; ++i)
                        for (int j = 0; j < columns; ++j) values->get(i, j) = static_cast<float>(1000 * i + j);
                    const std::unique_ptr<Matrix<float>> picture = oriented(std::move(values), {transposed, upsideDown}, workers);
                    ASSERT_EQ(picture->getRows(), transposed ? columns : rows);
                    for (int r = 0; r < picture->getRows(); ++r) {
                        for (int c = 0; c < picture->getColumns(); ++c) {
                            // The picture's row r from the top is its row r before turning it upside down, or the last but r.
                            const int unturned = upsideDown ? picture->getRows() - 1 - r : r;
                            const int i = transposed ? c : unturned, j = transposed ? unturned : c;
                            ASSERT_EQ(picture->get(r, c), static_cast<float>(1000 * i + j)) << "picture cell " << r << ", " << c;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
