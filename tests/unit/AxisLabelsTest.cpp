// The names a text gives its rows and columns arrive with the cells read from it, alike on one
// worker and on several with tiny blocks, and with --fit reducing the cells into bins (as the
// names of the bins' first rows and columns).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "stages/InputStage.h"
#include "support/NamedCase.h"
#include "support/RunConverter.h"
#include "support/ThreadCases.h"

namespace {

using Names = std::vector<std::string>;

struct LabelCase : NamedCase {
    const char* text;
    InputMode mode;
    std::uint64_t skipColumns;
    Names rows, columns;   // empty: the indices
};

// Each table is 4 x 3, so that --fit=2x2 reduces it into bins of two cells a side.
const LabelCase kCases[] = {
    {"PandasCsv", ",a,b,c\nr0,1,2,3\nr1,4,5,6\nr2,7,8,9\nr3,1,2,3\n", InputMode::Table, 0,
     {"r0", "r1", "r2", "r3"}, {"a", "b", "c"}},
    // R's write.csv: a header with an empty field over the quoted row names.
    {"RWriteCsv", "\"\",\"x\",\"y\",\"z\"\n\"1\",1,2,3\n\"two\",4,5,6\n\"a \"\"q\"\"\",7,8,9\n\"4\",1,2,NA\n",
     InputMode::Table, 0, {"1", "two", "a \"q\"", "4"}, {"x", "y", "z"}},
    // R's write.table: a header of the columns only.
    {"RWriteTable", "\"x\" \"y\" \"z\"\n\"p\" 1 2 3\n\"q\" 4 5 6\n\"r\" 7 8 9\n\"s\" 1 2 3\n", InputMode::Table, 0,
     {"p", "q", "r", "s"}, {"x", "y", "z"}},
    {"SkippedFirstColumn", "id;u;v;w\nk0;1;2;3\nk1;4;5;6\nk2;7;8;9\nk3;1;2;3\n", InputMode::Table, 1,
     {"k0", "k1", "k2", "k3"}, {"u", "v", "w"}},
    {"PlainTable", "1,2,3\n4,5,6\n7,8,9\n1,2,3\n", InputMode::Table, 0, {}, {}},
    {"HeaderOnly", "a\tb\tc\n1\t2\t3\n4\t5\t6\n7\t8\t9\n1\t2\t3\n", InputMode::Table, 0, {}, {"a", "b", "c"}},
    {"ColumnNumbers", "0,1,2\n1,5,3\n4,2,6\n7,8,1\n1,2,0\n", InputMode::Table, 0, {}, {"0", "1", "2"}},
    {"YearsOverASkippedIndex", "id,2019,2020,2021\nk0,3,2,1\nk1,4,0,6\nk2,7,8,1\nk3,9,2,3\n", InputMode::Table, 1,
     {"k0", "k1", "k2", "k3"}, {"2019", "2020", "2021"}},
    {"Triplets", "row col v\n10 0.5 1\n-2 0.25 2\n7 1e6 3\n123456789 0.5 4\n", InputMode::Triplets, 0,
     {"-2", "7", "10", "123456789"}, {"0.25", "0.5", "1e+06"}},   // the shortest text, as messages name them
    // Names in the order they first come; numbers among names by their shortest text, 7.0 as 7.
    {"TripletNames", "g,s,v\nTP53,\"s 2\",1\nBRCA1,s1,2\n\"a \"\"q\"\"\",s1,3\nEGFR,s0,4\nTP53,s1,5\n",
     InputMode::Triplets, 0, {"TP53", "BRCA1", "a \"q\"", "EGFR"}, {"s 2", "s1", "s0"}},
    {"TripletNamesAmongNumbers", "10 0.5 1\n-2 x 2\n7.0 1e6 3\nr1 0.5 4\n", InputMode::Triplets, 0,
     {"10", "-2", "7", "r1"}, {"0.5", "x", "1e+06"}},
    {"Counts", "4 3\n1 2 3\n4 5 6\n7 8 9\n1 2 3\n", InputMode::Counts, 0, {}, {}},
};

class AxisLabelsArrive : public ::testing::TestWithParam<LabelCase> {};

AxisLabels labelsRead(const std::string& path, const LabelCase& c, int threads, const ReadBlocks& blocks, bool fit) {
    Options options;
    options.input = path.c_str();
    options.mode = c.mode;
    options.format.skipColumns = c.skipColumns;
    if (fit) options.fit = FitBox{2, 2};
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(descriptor, 0);
    const Workers workers(threads);
    InputStage input(descriptor, options, blocks, workers);
    PictureCells cells = input.readCells();
    EXPECT_TRUE(cells.values);
    EXPECT_EQ(cells.grid.binSide, fit ? 2u : 1u);
    input.finish();
    ::close(descriptor);
    return cells.labels;
}

TEST_P(AxisLabelsArrive, WithTheCells) {
    const LabelCase& c = GetParam();
    TempDir dir;
    dir.write("in.txt", c.text);
    std::mt19937_64 random(7);
    for (const bool fit : {false, true}) {
        for (const int threads : {1, 4}) {
            const ReadBlocks blocks = threads == 1 ? ReadBlocks{} : tinyReadBlocks(random);
            SCOPED_TRACE(std::string(fit ? "--fit=2x2, " : "") + std::to_string(threads) + " threads, " +
                         blocksText(blocks));
            const AxisLabels labels = labelsRead(dir.path("in.txt"), c, threads, blocks, fit);
            // With --fit=2x2, the 4 x 3 cells are 2 x 2 bins, each named after its first row and column.
            EXPECT_EQ(labels.rows, fit ? namesOfBins(c.rows, 2) : c.rows);
            EXPECT_EQ(labels.columns, fit ? namesOfBins(c.columns, 2) : c.columns);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, AxisLabelsArrive, ::testing::ValuesIn(kCases), CaseName());

// A header longer than the reader's look-ahead (64 KiB) is named whole, field by field.
TEST(AxisLabels, OfAHeaderWiderThanTheLookAhead) {
    constexpr int kColumns = 12000;
    std::string text, row;
    for (int j = 0; j < kColumns; ++j) {
        text += (j ? ",name" : "name") + std::to_string(j);
        row += j ? ",1" : "1";
    }
    text += "\n" + row + "\n" + row + "\n";
    TempDir dir;
    dir.write("in.txt", text);
    const LabelCase wide{"Wide", "", InputMode::Table, 0, {}, {}};
    const AxisLabels labels = labelsRead(dir.path("in.txt"), wide, 1, ReadBlocks{}, false);
    ASSERT_EQ(labels.columns.size(), std::size_t(kColumns));
    EXPECT_EQ(labels.columns.front(), "name0");
    EXPECT_EQ(labels.columns.back(), "name" + std::to_string(kColumns - 1));
}

TEST(AxisLabels, NamesTheIndicesWhereTheInputGaveNone) {
    AxisLabels labels;
    labels.columns = {"a", "b"};
    EXPECT_EQ(labels.row(3), "3");
    EXPECT_EQ(labels.column(1), "b");
}

TEST(AxisLabels, BinsTakeTheNamesOfTheirFirstRows) {
    EXPECT_EQ(namesOfBins({"a", "b", "c", "d", "e"}, 2), Names({"a", "c", "e"}));
    Names bins;
    addBinNames(bins, {"r4", "r5", "r6", "r7", "r8"}, 4, 3);   // rows 4 to 8, in bins of 3 from row 0
    EXPECT_EQ(bins, Names({"r6"}));
}

}  // namespace
