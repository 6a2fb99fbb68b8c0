// Painting a whole matrix at once gives the same planes as the plain way: one getColor and
// one set(row, column, Color) per cell, under ranges that reach every lookup path.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image/Paint.h"
#include "support/Assertions.h"
#include "support/Floats.h"
#include "support/Images.h"

TEST(PaintTest, MatchesOneSetPerCell) {
    std::mt19937 random(99);
    // Each set of ends reaches another path of the lookup; the values include the ends, values
    // outside them, infinities and NaN, which no text produces but the lookup must survive.
    const float ends[][2] = {{0, 1}, {-7.5f, 1e6f}, {3, 3}, {-3e38f, 3e38f}, {0, kInf}, {-kInf, kInf}, {-kInf, 2}};
    // 9005 columns are wider than the stretches of the row lookup and painting, and end in a
    // part of eight pixels; 7 columns are that part alone.
    for (const int columns : {9005, 7})
    for (const auto& end : ends) {
        SCOPED_TRACE(::testing::Message() << end[0] << " to " << end[1] << ", " << columns << " columns");
        const int rows = 5;
        Matrix<float> values(rows, columns);
        std::uniform_real_distribution<float> inside(end[0] > -1e30f ? end[0] : -1e30f, end[1] < 1e30f ? end[1] : 1e30f);
        const float specials[] = {end[0], end[1], kInf, -kInf, kNaN, end[0] - 1, end[1] + 1, -0.0f};
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                values.get(i, j) = random() % 10 == 0 ? specials[random() % 8] : inside(random);
        ColorMap colors;
        colors.bound(end[0]);
        colors.bound(end[1]);
        BitmapImage fast(rows, columns), plain(rows, columns);
        paint(values, colors, fast);
        paintOneByOne(values, colors, plain);
        ASSERT_PRED_FORMAT2(samePlanes, fast, plain);
    }
}
