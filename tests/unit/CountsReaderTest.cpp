// The counts mode's grammar returns what is wrong with the counts rather than printing it, and
// tells swapped counts and leftover numbers from the text after the values.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>

#include "input/formats/CountsReader.h"
#include "support/NamedCase.h"

namespace {

struct CountsCase : NamedCase {
    const char* text;
    bool refused;
    CountsProblem::Kind kind;   // when refused
    bool columnCount;           // when refused
    int rows, columns;          // otherwise
};

const CountsCase kCases[] = {
    {"Both", "3 4\n", false, {}, false, 3, 4},
    {"NoRows", "0 7", false, {}, false, 0, 7},
    {"RowsNotANumber", "x 3\n", true, CountsProblem::Kind::NotACount, false, 0, 0},
    {"ColumnsMissing", "3\n", true, CountsProblem::Kind::NotACount, true, 0, 0},
    {"ColumnsNegative", "3 -1\n", true, CountsProblem::Kind::Negative, true, 0, 0},
    {"RowsBeyondInt", "2147483648 1\n", true, CountsProblem::Kind::TooLarge, false, 0, 0},
    {"ColumnsAtInt", "1 2147483647\n", false, {}, false, 1, 2147483647},
};

class CountsRead : public ::testing::TestWithParam<CountsCase> {};

TEST_P(CountsRead, AsShapeOrProblem) {
    const CountsCase& c = GetParam();
    std::istringstream text(c.text);
    TextScanner scanner(text);
    const std::variant<Shape, CountsProblem> read = readCounts(scanner);
    if (c.refused) {
        ASSERT_TRUE(std::holds_alternative<CountsProblem>(read));
        EXPECT_EQ(std::get<CountsProblem>(read).kind, c.kind);
        EXPECT_EQ(std::get<CountsProblem>(read).columnCount, c.columnCount);
    } else {
        ASSERT_TRUE(std::holds_alternative<Shape>(read));
        EXPECT_EQ(std::get<Shape>(read).rows, c.rows);
        EXPECT_EQ(std::get<Shape>(read).columns, c.columns);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, CountsRead, ::testing::ValuesIn(kCases), CaseName());

// Reads the counts and the values as the counts mode does, then asks what the rest says.
WrongCounts wrongCountsOf(const std::string& text) {
    std::istringstream stream(text);
    TextScanner scanner(stream);
    const Shape shape = std::get<Shape>(readCounts(scanner));
    const std::uint64_t perLine = valuesPerLine(scanner);
    const std::uint64_t firstLine = scanner.position().line + 1;
    float values[64];
    scanner.readFloats(values, static_cast<std::size_t>(shape.rows) * static_cast<std::size_t>(shape.columns));
    return findWrongCounts(scanner, shape, perLine, firstLine);
}

TEST(WrongCounts, SwappedCountsAndLeftoverNumbers) {
    EXPECT_EQ(wrongCountsOf("3 2\n1 2 3\n4 5 6\n").valuesEveryLine, 3u);   // 2 x 3 written as 3 x 2
    EXPECT_EQ(wrongCountsOf("2 3\n1 2 3\n4 5 6\n").valuesEveryLine, 0u);
    EXPECT_EQ(wrongCountsOf("4 2\n1 2 3 4\n5 6 7 8\n").valuesEveryLine, 0u);   // two rows a line stay quiet
    const WrongCounts extra = wrongCountsOf("1 2\n1 2\n  9\n");
    ASSERT_TRUE(extra.extra);
    EXPECT_EQ(extra.extra->line, 3u);
    EXPECT_EQ(extra.extra->column, 3u);
    EXPECT_FALSE(wrongCountsOf("1 2\n1 2\n# done\n").extra);
}

TEST(LooksLikeTable, ByItsFirstLine) {
    EXPECT_FALSE(looksLikeTable("3 4\n1 2 3 4"));
    EXPECT_FALSE(looksLikeTable("+3 -4"));
    EXPECT_TRUE(looksLikeTable("1,2,3\n"));
    EXPECT_TRUE(looksLikeTable("1.5 2\n"));
    EXPECT_TRUE(looksLikeTable("3\n4 5"));
}

}  // namespace
