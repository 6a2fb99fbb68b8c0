// heatmap::Bins against the program's --fit: a matrix added a block at a time, the blocks'
// edges cutting through bins both ways, merged in any grouping, is the program's picture of the
// whole matrix as a .npy file; planes made again from their parts paint the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "heatmap/bins.h"
#include "support/Files.h"
#include "support/LibraryRuns.h"
#include "support/NpyFiles.h"
#include "support/RunConverter.h"

namespace {

constexpr std::size_t kRows = 37, kColumns = 53;   // bins of 6 for a box of 10 x 7: the last ones short

// Whole numbers, so that every sum is exact whatever the order of its additions, with NaN
// cells (missing) here and there and a bin without any value.
std::vector<float> cellsOf(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<float> cells(kRows * kColumns);
    for (std::size_t k = 0; k < cells.size(); ++k) cells[k] = static_cast<float>(int(random() % 2001) - 1000);
    for (std::size_t k = 5; k < cells.size(); k += 11) cells[k] = NAN;
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j) cells[i * kColumns + 12 + j] = NAN;
    return cells;
}

std::string npyOf(const std::vector<float>& cells) {
    std::string data(cells.size() * 4, '\0');
    for (std::size_t k = 0; k < cells.size(); ++k) data.replace(k * 4, 4, littleEndianFloats({cells[k]}));
    return npyFile(npyDict("<f4", false, "(" + std::to_string(kRows) + ", " + std::to_string(kColumns) + ")"), data);
}

// The bins of cells added in blocks cut at the given rows and columns, a Bins each (of the
// whole grid, or windowed: of the bins the block reaches), merged into bins of the whole grid
// in the order given.
heatmap::Bins binsInBlocks(const std::vector<float>& cells, const heatmap::Options& options,
                           const std::vector<std::size_t>& rowCuts, const std::vector<std::size_t>& columnCuts,
                           bool backwards, bool windowed = false) {
    std::vector<heatmap::Bins> parts;
    for (std::size_t a = 0; a + 1 < rowCuts.size(); ++a)
        for (std::size_t b = 0; b + 1 < columnCuts.size(); ++b) {
            const std::size_t side = heatmap::Bins(kRows, kColumns, options, heatmap::Bins::Window{}).side();
            // Each block's own window: the bins it reaches, and no other.
            const std::size_t firstRow = rowCuts[a] / side, firstColumn = columnCuts[b] / side;
            const heatmap::Bins::Window reached{firstRow, firstColumn, (rowCuts[a + 1] - 1) / side + 1 - firstRow,
                                                (columnCuts[b + 1] - 1) / side + 1 - firstColumn};
            heatmap::Bins part = windowed ? heatmap::Bins(kRows, kColumns, options, reached)
                                          : heatmap::Bins(kRows, kColumns, options);
            heatmap::MatrixView block = heatmap::viewOf(&cells[rowCuts[a] * kColumns + columnCuts[b]],
                                                        rowCuts[a + 1] - rowCuts[a], columnCuts[b + 1] - columnCuts[b]);
            block.rowStride = static_cast<std::ptrdiff_t>(kColumns * sizeof(float));
            part.add(block, rowCuts[a], columnCuts[b]);
            parts.push_back(part);
        }
    heatmap::Bins total(kRows, kColumns, options);
    for (std::size_t k = 0; k < parts.size(); ++k) total.merge(parts[backwards ? parts.size() - 1 - k : k]);
    return total;
}

TEST(PartialBins, MergedFromBlocksAreTheProgramsFit) {
    const std::vector<float> cells = cellsOf(7);
    TempDir dir;
    dir.write("m.npy", npyOf(cells));
    for (const char* reduce : {"mean", "max", "min", "sum"})
        for (const char* orientation : {"", "--transpose", "--origin=lower"}) {
            SCOPED_TRACE(::testing::Message() << reduce << " " << orientation);
            std::vector<std::string> words = {"--fit=10x7", std::string("--reduce=") + reduce};
            if (*orientation) words.push_back(orientation);
            const heatmap::Options options = optionsOf(words);
            std::vector<std::string> args = words;
            args.push_back(dir.path("m.npy"));
            args.push_back(dir.path("program.bmp"));
            const RunResult program = runProgram(args, dir.path("program.bmp"));
            ASSERT_EQ(program.exitCode, 0) << program.out;
            // Cuts at 7 and 13 fall inside bins of 6 cells, across rows and across columns.
            const heatmap::Bins bins = binsInBlocks(cells, options, {0, 7, 13, 30, kRows}, {0, 13, 20, kColumns}, false);
            std::ostringstream picture;
            const heatmap::Report report = bins.save(picture, options);
            EXPECT_EQ(picture.str(), program.outputBytes);
            std::string out = "UNIX\n", err;
            for (const std::string& line : report.lines) out += line + "\n";
            for (const std::string& line : report.warnings) err += line + "\n";
            EXPECT_EQ(program.out, out);
            EXPECT_EQ(program.err, err);
            // Another grouping and order of the same cells: the same bins.
            const heatmap::Bins other = binsInBlocks(cells, options, {0, 1, 2, kRows}, {0, 52, kColumns}, true);
            std::ostringstream again;
            other.save(again, options);
            EXPECT_EQ(again.str(), picture.str());
            // Each block in bins of its own window: the same bins once merged.
            const heatmap::Bins windows = binsInBlocks(cells, options, {0, 7, 13, 30, kRows}, {0, 13, 20, kColumns},
                                                       true, true);
            std::ostringstream windowed;
            windows.save(windowed, options);
            EXPECT_EQ(windowed.str(), picture.str());
        }
}

TEST(PartialBins, WindowsMergeIntoWindowsThatHoldThem) {
    const std::vector<float> cells = cellsOf(10);
    const heatmap::Options options = optionsOf({"--fit=10x7", "--reduce=sum"});
    const heatmap::Bins whole = binsInBlocks(cells, options, {0, kRows}, {0, kColumns}, false);
    // Bins rows 1-3 and 4-6 (cells 6 to 23 and 24 to 36) of bin columns 2 to 4 (cells 12 to 29).
    heatmap::Bins upper(kRows, kColumns, options, {1, 2, 3, 3}), lower(kRows, kColumns, options, {4, 2, 3, 3});
    heatmap::Bins both(kRows, kColumns, options, {1, 2, 6, 3}), rest(kRows, kColumns, options);
    heatmap::MatrixView block = heatmap::viewOf(&cells[6 * kColumns + 12], 18, 18);
    block.rowStride = static_cast<std::ptrdiff_t>(kColumns * sizeof(float));
    upper.add(block, 6, 12);
    block.data = &cells[24 * kColumns + 12];
    block.rows = kRows - 24;
    lower.add(block, 24, 12);
    EXPECT_THROW(lower.add(block, 23, 12), heatmap::Error);   // a row of bins above the window
    EXPECT_THROW(upper.merge(both), heatmap::Error);          // a window larger than its own
    both.merge(lower);
    both.merge(upper);
    EXPECT_EQ(both.planes().sums.size(), 18u);
    for (std::size_t i = 0; i < kRows; ++i)   // the rest of the matrix, cells outside those bins
        for (std::size_t j = 0; j < kColumns; ++j)
            if (i < 6 || j < 12 || j >= 30) rest.add(heatmap::viewOf(&cells[i * kColumns + j], 1, 1), i, j);
    rest.merge(both);
    EXPECT_EQ(rest.planes().sums, whole.planes().sums);
    EXPECT_EQ(rest.planes().counts, whole.planes().counts);
    // Painted alone, a window's bins are the only ones with a value.
    const heatmap::Image alone = both.render(options), full = whole.render(options);
    EXPECT_EQ(alone.width, full.width);
    EXPECT_NE(alone.pixels, full.pixels);
}

TEST(PartialBins, TripletsInAnyOrderAreTheDenseMatrixsBins) {
    const std::vector<float> cells = cellsOf(11);
    TempDir dir;
    dir.write("m.npy", npyOf(cells));
    // The cells that hold a value, as (row, column, value) triplets in a shuffled order, their
    // values as doubles; the NaN cells are named by no triplet.
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < cells.size(); ++k)
        if (!std::isnan(cells[k])) order.push_back(k);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    std::vector<std::uint64_t> rows, columns;
    std::vector<double> values;
    for (const std::size_t k : order) {
        rows.push_back(k / kColumns);
        columns.push_back(k % kColumns);
        values.push_back(cells[k]);
    }
    for (const char* reduce : {"mean", "max", "min", "sum"}) {
        SCOPED_TRACE(reduce);
        const std::vector<std::string> words = {"--fit=10x7", std::string("--reduce=") + reduce};
        const heatmap::Options options = optionsOf(words);
        const RunResult program = runProgram({words[0], words[1], dir.path("m.npy"), dir.path("p.bmp")}, dir.path("p.bmp"));
        ASSERT_EQ(program.exitCode, 0) << program.out;
        heatmap::Bins first(kRows, kColumns, options), second(kRows, kColumns, options);
        const std::size_t half = values.size() / 2;
        first.addTriplets(rows.data(), columns.data(), heatmap::viewOf(values.data(), 1, half));
        second.addTriplets(rows.data() + half, columns.data() + half, heatmap::viewOf(values.data() + half, half, 1));
        first.merge(second);
        std::ostringstream picture;
        first.save(picture, options);
        EXPECT_EQ(picture.str(), program.outputBytes);
        EXPECT_EQ(first.planes().cells, values.size());
    }
    heatmap::Bins bins(kRows, kColumns, optionsOf({"--fit=10x7"}));
    const std::uint64_t outsideRows[] = {0, kRows}, outsideColumns[] = {0, 0};
    EXPECT_THROW(bins.addTriplets(outsideRows, outsideColumns, heatmap::viewOf(values.data(), 1, 2)), heatmap::Error);
    EXPECT_EQ(bins.planes().cells, 0u);   // nothing added from triplets that are refused
}

TEST(PartialBins, PlanesMadeAgainPaintTheSamePicture) {
    const std::vector<float> cells = cellsOf(8);
    const heatmap::Options options = optionsOf({"--fit=10x7"});
    const heatmap::Bins bins = binsInBlocks(cells, options, {0, kRows}, {0, kColumns}, false);
    const heatmap::Bins copy(kRows, kColumns, options, bins.planes());
    const heatmap::Image first = bins.render(options), second = copy.render(options);
    EXPECT_EQ(first.width, 9);   // 53 columns in bins of 6
    EXPECT_EQ(first.height, 7);
    EXPECT_EQ(first.pixels, second.pixels);
}

TEST(PartialBins, RefuseWhatCannotBeTheirs) {
    const std::vector<float> cells = cellsOf(9);
    const heatmap::Options options = optionsOf({"--fit=10x7"});
    heatmap::Bins bins(kRows, kColumns, options);
    EXPECT_THROW(bins.add(heatmap::viewOf(cells.data(), 2, 2), kRows - 1, 0), heatmap::Error);   // past the last row
    EXPECT_THROW(bins.merge(heatmap::Bins(kRows + 1, kColumns, options)), heatmap::Error);
    EXPECT_THROW(heatmap::Bins(kRows, kColumns, heatmap::Options()), heatmap::OptionError);   // no box
    heatmap::Bins::Planes cut = bins.planes();
    cut.sums.pop_back();
    EXPECT_THROW(heatmap::Bins(kRows, kColumns, options, cut), heatmap::Error);
    const heatmap::Bins empty(kRows, kColumns, options);
    try {
        empty.render(options);
        ADD_FAILURE() << "bins without a cell painted";
    } catch (const heatmap::Error& error) {
        EXPECT_STREQ(error.what(), "No value of the bins was added") << error.what();
    }
}

}  // namespace
