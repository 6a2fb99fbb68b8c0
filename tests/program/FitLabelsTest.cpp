// The labels of a --fit canvas of bins on a matrix without names: its rows' nice indices (0,
// 100, 200, not the bins' first rows, 0, 140, 280), each where its row lies in its bin, found
// in the file as the runs of rows of the labels' ink beside the picture; under --origin=lower
// and --transpose too, and from 1 in a Matrix Market file (1, 200, 400).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/CanvasPixels.h"

namespace {

// The text and tick marks are grey or black; the picture (hot, values 0.2 to 0.8) is never grey.
bool isGrey(const Rgb& pixel) { return std::get<0>(pixel) == std::get<1>(pixel) && std::get<1>(pixel) == std::get<2>(pixel); }

struct Box {
    int top = -1, left = -1, bottom = -1, right = -1;   // bottom and right: one past
};

Box pictureIn(const Pixels& canvas) {
    Box box;
    for (int row = 0; row < canvas.height; ++row)
        for (int column = 0; column < canvas.width; ++column) {
            if (isGrey(canvas.at(row, column))) continue;
            if (box.top < 0) box = {row, column, row + 1, column + 1};
            box.left = std::min(box.left, column);
            box.right = std::max(box.right, column + 1);
            box.bottom = row + 1;
        }
    return box;
}

// The middle rows of the runs of rows that have ink left of the picture.
std::vector<double> labelMiddles(const Pixels& canvas, const Box& picture) {
    std::vector<double> middles;
    int runStart = -1;
    for (int row = 0; row <= canvas.height; ++row) {
        bool ink = false;
        for (int column = 0; row < canvas.height && column < picture.left && !ink; ++column)
            ink = std::get<0>(canvas.at(row, column)) < 160;
        if (ink && runStart < 0) runStart = row;
        if (!ink && runStart >= 0) {
            middles.push_back((runStart + row) / 2.0);
            runStart = -1;
        }
    }
    return middles;
}

std::uint64_t nearestNiceStep(double rows) {
    std::uint64_t best = 1;
    for (std::uint64_t power = 1; power <= 1000000; power *= 10)
        for (const std::uint64_t mantissa : {1, 2, 5})
            if (std::fabs(double(mantissa * power) - rows) < std::fabs(double(best) - rows)) best = mantissa * power;
    return best;
}

struct TicksCase {
    const char* name;
    int rows, columns;
    std::vector<std::string> options;
    int axisRows;   // the matrix's rows (with --transpose, columns) down the picture
    bool reversed;
    bool matrixMarket = false;   // an array, whose rows count from 1
};

const TicksCase kTicksCases[] = {
    {"Plain", 1000, 40, {}, 1000, false},
    {"OriginLower", 1000, 40, {"--origin=lower"}, 1000, true},
    {"Transposed", 40, 1000, {"--transpose"}, 1000, false},
    {"TransposedOriginLower", 40, 1300, {"--transpose", "--origin=lower"}, 1300, true},
    {"MatrixMarket", 1000, 40, {}, 1000, false, true},
    {"MatrixMarketOriginLower", 1000, 40, {"--origin=lower"}, 1000, true, true},
};

// The counts-mode text's values as a Matrix Market array, column by column.
std::string matrixMarketText(const std::string& counts) {
    std::istringstream in(counts);
    int rows = 0, columns = 0;
    in >> rows >> columns;
    std::vector<std::string> values(static_cast<std::size_t>(rows) * columns);
    for (std::string& value : values) in >> value;
    std::string text = "%%MatrixMarket matrix array real general\n" + std::to_string(rows) + " " + std::to_string(columns) + "\n";
    for (int j = 0; j < columns; ++j)
        for (int i = 0; i < rows; ++i) text += values[static_cast<std::size_t>(i) * columns + j] + "\n";
    return text;
}

}  // namespace

TEST(FitLabelsTest, IndicesAreNiceAndStandWhereTheirRowsLie) {
    for (const TicksCase& c : kTicksCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--fit=200x200", "--row-labels=auto", "--column-labels=none"});
        const std::string counts = matrixText(c.rows, c.columns, 0.2, 0.8);
        const Converted run = convert(c.matrixMarket ? matrixMarketText(counts) : counts, options, dir);
        ASSERT_EQ(run.result.exitCode, 0);
        const Box picture = pictureIn(run.pixels);
        const int bins = picture.bottom - picture.top;
        ASSERT_GT(bins, 1);
        const int side = (c.axisRows + bins - 1) / bins;   // one pixel a bin
        ASSERT_EQ((c.axisRows + side - 1) / side, bins) << "the bins' side is not told by their count";
        ASSERT_GT(side, 1);
        const std::vector<double> middles = labelMiddles(run.pixels, picture);
        ASSERT_GE(middles.size(), 3u);
        // From the axis's start: the top, or the bottom where the rows are turned over.
        std::vector<double> along;
        for (const double middle : middles) along.push_back(c.reversed ? picture.bottom - middle : middle - picture.top);
        if (c.reversed) std::reverse(along.begin(), along.end());
        // Counted from 1, the first label is 1, on row 0, and the k-th step's on row k step - 1.
        const std::uint64_t first = c.matrixMarket ? 1 : 0;
        const std::uint64_t step = nearestNiceStep((along[1] - along[0]) * side + double(first));
        EXPECT_EQ(middles.size(), (std::uint64_t(c.axisRows) - 1 + first) / step + 1) << "a step of " << step;
        for (std::size_t k = 0; k < along.size(); ++k) {
            const std::uint64_t index = k == 0 ? first : k * step;
            EXPECT_NEAR(along[k], (double(index - first) + 0.5) / side, 1.5) << "index " << index;
        }
    }
}
