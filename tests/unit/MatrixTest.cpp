// Matrix: shape, row-major storage, the initialising constructor and the bounds check.
#include <gtest/gtest.h>

#include "core/Matrix.h"

TEST(MatrixTest, InitialisingConstructorFillsEveryElement) {
    Matrix<unsigned char> m(2, 3, 255);
    EXPECT_EQ(m.getRows(), 2);
    EXPECT_EQ(m.getColumns(), 3);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(m.get(i, j), 255);
}

TEST(MatrixTest, ElementsAreStoredRowByRow) {
    Matrix<int> m(2, 3, 0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) m.get(i, j) = 10 * i + j;
    // get(1, 2) is element 5 of the block: the last one, right after get(1, 1).
    EXPECT_EQ(&m.get(1, 2) - &m.get(0, 0), 5);
    EXPECT_EQ(&m.get(1, 0) - &m.get(0, 2), 1);
    EXPECT_EQ(m.get(1, 2), 12);
}

TEST(MatrixTest, EmptyShapesAreValid) {
    Matrix<float> wide(0, 7);
    Matrix<float> tall(7, 0);
    EXPECT_EQ(wide.getRows(), 0);
    EXPECT_EQ(wide.getColumns(), 7);
    EXPECT_EQ(tall.getRows(), 7);
    EXPECT_EQ(tall.getColumns(), 0);
}

using MatrixDeathTest = ::testing::Test;

TEST(MatrixDeathTest, EveryIndexOutsideTheShapeFailsTheAssertion) {
    // The whole line is the program's output, file name and line number included.
    const char* line = "^Matrix:122: failed assertion `i < rows && j < columns && i >= 0 && j >= 0'\n$";
    Matrix<float> m(2, 3, 0.0f);
    EXPECT_DEATH(m.get(-1, 0), line);
    EXPECT_DEATH(m.get(0, -1), line);
    EXPECT_DEATH(m.get(2, 0), line);
    EXPECT_DEATH(m.get(0, 3), line);
    Matrix<float> empty(0, 4);
    EXPECT_DEATH(empty.get(0, 0), line);
    Matrix<float> negative(-2, -3);   // no storage, and no index is inside
    EXPECT_DEATH(negative.get(0, 0), line);
    EXPECT_DEATH(negative.get(-1, -1), line);
}

TEST(MatrixTest, OffsetsBeyondIntAreComputedWide) {
    // 50000 x 50000 cells overflow a 32-bit offset; the last element must still be the last byte.
    // Left uninitialised, the block costs only the pages touched.
    Matrix<unsigned char> m(50000, 50000);
    m.get(49999, 49999) = 7;
    EXPECT_EQ(&m.get(49999, 49999) - &m.get(0, 0), 2499999999LL);
    EXPECT_EQ(m.get(49999, 49999), 7);
}
