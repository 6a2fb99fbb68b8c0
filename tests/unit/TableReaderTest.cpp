// The table reader: rows and fields as people write them (blanks, commas, semicolons, tabs,
// quotes, comments, headers, labels, missing values), and the problems it names, at block
// sizes that split every field across refills.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/Floats.h"
#include "support/NamedCase.h"
#include "support/Tables.h"

namespace {

// The small sizes put the cuts at different offsets: "1,2\n3,4" is cut after "1,2" at size 3 but
// after "1," at size 2. The default size adds the ordinary case, where a short text needs no cut
// inside a field.
const std::size_t kBlockSizes[] = {1, 2, 3, 7, TextScanner::kDefaultBlockBytes};
const float M = kNaN;   // a missing cell, in the tables below

bool fitsAnything(int, int) { return true; }
// The product is taken in 64 bits, so a large shape cannot overflow int. With 3 columns, 2 rows
// give 6 and pass, while 3 rows give 9 and are refused.
bool atMostSixCells(int rows, int columns) { return std::int64_t(rows) * columns <= 6; }

// The result holds either the table or the problem, never both. The default shape check accepts
// everything, so a case meets a size limit only when it passes one.
std::variant<TableCells, TableProblem> read(const std::string& text, const TextFormat& format, std::size_t block,
                                            ShapeCheck fits = fitsAnything) {
    return readTableText(text, format, block, std::move(fits));
}

// Cases that use {} instead leave the delimiter to be found from the text.
TextFormat withDelimiter(char delimiter) {
    TextFormat format;
    format.delimiter = delimiter;
    return format;
}

// Skipped rows are lines dropped before a header is looked for, so "x y" after a skipped "meta"
// still counts as one. Skipped columns are leading fields of each row: with one skipped, "r0,1,2"
// gives 1 and 2.
TextFormat skipping(std::uint64_t rows, std::uint64_t columns) {
    TextFormat format;
    format.skipRows = rows;
    format.skipColumns = columns;
    return format;
}

// Only the decimal sign is set here. In "1,5;-2,25" the semicolon is still found from the text,
// which leaves the two values 1.5 and -2.25.
TextFormat decimalCommas() {
    TextFormat format;
    format.decimalComma = true;
    return format;
}

// The base takes the first initializer, the case's name. The tables below fill the fields by
// position, so their order here must match.
struct TableCase : NamedCase {
    std::string text;
    TextFormat format;
    // The shape of the data alone: headers, skipped lines and label columns are not counted.
    // PandasHeaderAndLabels has three lines of three fields and is 2 x 2.
    std::uint64_t rows, columns;
    // Row after row, rows * columns values in all, with M where a cell is missing.
    std::vector<float> cells;
};

// A first line of words without a number is taken for a header, as "x,y,z" is. "1,kg" among the
// problems below holds a number, so it is data and fails at "kg".
const TableCase kTables[] = {
    {"Blanks", "1 2 3\n4 5 6\n", {}, 2, 3, {1, 2, 3, 4, 5, 6}},
    {"RunsOfBlanks", "  1   2   3  \n 4 5    6", {}, 2, 3, {1, 2, 3, 4, 5, 6}},
    {"TabsAndBlanksWhenBlanksAreGiven", "1 \t 2\t\t3\n4 5 6\n", withDelimiter(' '), 2, 3, {1, 2, 3, 4, 5, 6}},
    {"NumpyDefault", "1.000000000000000021e-17 2.5e+00\n-3.0e+02 4.0e-01\n", {}, 2, 2, {1e-17f, 2.5f, -300, 0.4f}},
    {"CommentsAndBlankLinesAnywhere", "# 2 3\n\n1 2\n   # note\n\n3 4\n\n", {}, 2, 2, {1, 2, 3, 4}},
    {"CsvWithHeaderAndCrLf", "x,y,z\r\n1,2,3\r\n4,5,6\r\n", {}, 2, 3, {1, 2, 3, 4, 5, 6}},
    {"PandasHeaderAndLabels", ",a,b\nr0,1,2\nr1,3,4\n", skipping(0, 1), 2, 2, {1, 2, 3, 4}},
    {"QuotedHeaderAndLabels", "\"name\",\"x, mm\",\"y\"\n\"Smith, J\",1,2\n\"Doe\",\"3\",4\n", skipping(0, 1), 2, 2,
     {1, 2, 3, 4}},
    {"SpacesAroundFields", " 1 , 2 ,3\n4,  5  , 6 \n", {}, 2, 3, {1, 2, 3, 4, 5, 6}},
    {"SemicolonsWithDecimalCommas", "a;b\n1,5;-2,25\n3;4\n", decimalCommas(), 2, 2, {1.5f, -2.25f, 3, 4}},
    {"Tabs", "1\t2\t3\n4\t\t6\n", {}, 2, 3, {1, 2, 3, 4, M, 6}},
    {"GivenPipe", "1|2\n3|4\n", withDelimiter('|'), 2, 2, {1, 2, 3, 4}},
    {"GivenTabKeepsSpacesInside", "1 \t 2\n3\t4\n", withDelimiter('\t'), 2, 2, {1, 2, 3, 4}},
    {"MissingValues", "1,2,3,4,5,6\nnan,NA,N/A,,-NaN,+nan\n", {}, 2, 6, {1, 2, 3, 4, 5, 6, M, M, M, M, M, M}},
    {"EmptyFieldsAtTheEnds", ",1,\n2,,3\n", {}, 2, 3, {M, 1, M, 2, M, 3}},
    {"Infinities", "inf -Infinity +INF 1\n", {}, 1, 4, {kInf, -kInf, kInf, 1}},
    {"LeadingPlus", "+1 +.5 -2.\n", {}, 1, 3, {1, 0.5f, -2}},
    {"SkipRowsCountsEveryLine", "title\n# a comment\n1 2\n3 4\n", skipping(1, 0), 2, 2, {1, 2, 3, 4}},
    {"SkipRowsBeforeAHeader", "meta\nx y\n1 2\n", skipping(1, 0), 1, 2, {1, 2}},
    {"LoneCarriageReturns", "1 2\r3 4\r", {}, 2, 2, {1, 2, 3, 4}},
    {"NoFinalLineBreak", "1,2\n3,4", {}, 2, 2, {1, 2, 3, 4}},
    {"OneColumn", "1\n2\n3\n", {}, 3, 1, {1, 2, 3}},
    {"ByteOrderMark", "\xEF\xBB\xBF" "a,b\n1,2\n", {}, 1, 2, {1, 2}},
    // A first line of missing values only is a row (numpy writes nan for them): no header.
    {"FirstRowOfMissingWordsOnly", "NA NA\n1 2\n", {}, 2, 2, {M, M, 1, 2}},
};

class Tables : public ::testing::TestWithParam<TableCase> {};

TEST_P(Tables, ReadRowByRow) {
    const TableCase& c = GetParam();
    for (const std::size_t block : kBlockSizes) {
        SCOPED_TRACE(::testing::Message() << "block " << block);
        // The variant needs a name of its own, since get_if below returns a pointer into it.
        auto result = read(c.text, c.format, block);
        const TableCells* table = std::get_if<TableCells>(&result);
        // The message is built only when the assertion fails. The variant then holds a
        // TableProblem, so std::get does not throw.
        ASSERT_NE(table, nullptr) << "problem at line " << std::get<TableProblem>(result).at.line << ", column "
                                  << std::get<TableProblem>(result).at.column << ": "
                                  << std::get<TableProblem>(result).field;
        EXPECT_EQ(table->rows, c.rows);
        EXPECT_EQ(table->columns, c.columns);
        // This must stop the test on failure: the loop below indexes the table's buffer by the
        // expected cell count.
        ASSERT_EQ(table->rows * table->columns, c.cells.size());
        const float* cells = static_cast<const float*>(table->cells.data());
        std::uint64_t missing = 0;
        for (std::size_t k = 0; k < c.cells.size(); ++k) {
            missing += std::isnan(c.cells[k]);
            // NaN equals nothing, itself included, so a missing cell is checked by its kind. This
            // also leaves its sign and payload open, as for "-NaN".
            if (std::isnan(c.cells[k])) EXPECT_TRUE(std::isnan(cells[k])) << "cell " << k;
            else EXPECT_TRUE(sameFloat(cells[k], c.cells[k])) << "cell " << k << ": " << floatText(cells[k]);
        }
        // The expected count comes from the M cells, so a case does not state it: Tabs has 1,
        // MissingValues has 6.
        EXPECT_EQ(table->missing, missing);
    }
}

// The case names become part of the test names, so they must be unique within the table and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Text, Tables, ::testing::ValuesIn(kTables), CaseName());

struct ProblemCase : NamedCase {
    std::string text;
    TextFormat format;
    TableProblem::Kind kind;
    std::uint64_t line, column;
    std::string field;
    // Zero unless a case gives them, so problems with a single field can leave them out. LongerRow
    // has 3 fields where the first row set 2.
    std::uint64_t fields = 0, expectedFields = 0;
};

const ProblemCase kProblems[] = {
    {"WordInData", "1 2\n3 x\n", {}, TableProblem::Kind::NotAValue, 2, 3, "x"},
    {"NumberWithJunk", "1,2\n3,4.5kg\n", {}, TableProblem::Kind::NotAValue, 2, 3, "4.5kg"},
    {"TwoNumbersInAField", "1,2\n3,4 5\n", {}, TableProblem::Kind::NotAValue, 2, 3, "4 5"},
    {"SemicolonWinsOverComma", "1;2,5\n3;4\n", {}, TableProblem::Kind::NotAValue, 1, 3, "2,5"},
    {"DecimalCommaWithoutTheOption", "1 2\n1,5 2,5\n", withDelimiter(' '), TableProblem::Kind::NotAValue, 2, 1, "1,5"},
    {"LabelsWithoutSkipColumns", "x,y\nr0,1\n", {}, TableProblem::Kind::NotAValue, 2, 1, "r0"},
    {"BadFieldInTheFirstDataLine", "1,kg\n", {}, TableProblem::Kind::NotAValue, 1, 3, "kg"},
    {"LongFieldIsShortened", "1 " + std::string(100, 'z') + "\n", {}, TableProblem::Kind::NotAValue, 1, 3,
     std::string(40, 'z') + "..."},
    {"UnclosedQuote", "1,\"2\n", {}, TableProblem::Kind::NotAValue, 1, 3, "\"2"},
    // The bad field ends the text: finding its end refills the buffer its start was seen in.
    {"BadFieldEndsTheText", "1\t2\n\t7,5", {}, TableProblem::Kind::NotAValue, 2, 2, "7,5"},
    {"RaggedRow", "1 2 3\n4 5\n", {}, TableProblem::Kind::RaggedRow, 2, 1, "", 2, 3},
    {"LongerRow", "1,2\n3,4,5\n", {}, TableProblem::Kind::RaggedRow, 2, 1, "", 3, 2},
    // Its first line has no field left to read: no header (that takes a field that is no
    // value), so the first row, which has no fields.
    {"NothingAfterTheLabels", "a 1\nb 2\n", skipping(0, 2), TableProblem::Kind::RaggedRow, 1, 1, "", 0, 0},
    {"EmptyText", "", {}, TableProblem::Kind::NoRows, 1, 1, ""},
    {"OnlyAHeader", "x,y,z\n", {}, TableProblem::Kind::NoRows, 1, 1, ""},
    {"OnlyComments", "# 1 2\n\n  \n", {}, TableProblem::Kind::NoRows, 1, 1, ""},
    {"OnlyMissing", "x y\nnan NA\n", {}, TableProblem::Kind::OnlyMissing, 1, 1, ""},
    {"BeyondThePicture", "1 2 3\n4 5 6\n7 8 9\n", {}, TableProblem::Kind::TooLarge, 3, 1, "", 3, 0},
};

class Problems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(Problems, AreNamedWithTheirPlace) {
    const ProblemCase& c = GetParam();
    for (const std::size_t block : kBlockSizes) {
        SCOPED_TRACE(::testing::Message() << "block " << block);
        // Only the TooLarge case gets the limit, so that it cannot come before the problem another
        // case is about.
        auto result = read(c.text, c.format, block, c.kind == TableProblem::Kind::TooLarge ? atMostSixCells : fitsAnything);
        const TableProblem* problem = std::get_if<TableProblem>(&result);
        ASSERT_NE(problem, nullptr);
        EXPECT_EQ(problem->kind, c.kind);
        // These two kinds concern the text as a whole, so the place and field in their cases are
        // only fillers. The loop goes on with the next block size.
        if (c.kind == TableProblem::Kind::NoRows || c.kind == TableProblem::Kind::OnlyMissing) continue;
        EXPECT_EQ(problem->at.line, c.line);
        EXPECT_EQ(problem->at.column, c.column);
        // The whole field, wherever refills fall: from a pipe they fall anywhere.
        EXPECT_EQ(problem->field, c.field);
        EXPECT_EQ(problem->fields, c.fields);
        EXPECT_EQ(problem->expectedFields, c.expectedFields);
    }
}

INSTANTIATE_TEST_SUITE_P(Text, Problems, ::testing::ValuesIn(kProblems), CaseName());

// Semicolon comes before comma, comma before tab and tab before blank, wherever each stands in the
// line: "1,2\t3" is split at the comma though it has a tab too. A line with none of them falls
// back to blanks.
TEST(DelimiterOf, TheFirstDataLineDecides) {
    EXPECT_EQ(delimiterOf("1;2,5\n3,4"), ';');
    EXPECT_EQ(delimiterOf("1,2\t3"), ',');
    EXPECT_EQ(delimiterOf("1\t2 3"), '\t');
    EXPECT_EQ(delimiterOf("1 2 3\n4,5"), ' ');   // only the first line counts
    EXPECT_EQ(delimiterOf(""), ' ');
}

}  // namespace
