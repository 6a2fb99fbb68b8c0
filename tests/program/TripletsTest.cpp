// --triplets through the whole program: lines of ROW COLUMN VALUE in shuffled order, with
// coordinates of every kind, against the table of the same matrix with its missing cells
// (picture bytes, standard output and standard error), from a file and from a pipe; and each
// refusal, with its one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/Assertions.h"
#include "support/Bytes.h"
#include "support/InputRuns.h"
#include "support/NamedCase.h"

namespace {

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Distinct coordinates of one kind, in no order, each with the text a writer gives it.
struct Coordinates {
    std::vector<double> values;
    std::vector<std::string> texts;
};

Coordinates coordinatesOf(int kind, int count, std::mt19937_64& random) {
    Coordinates axis;
    std::vector<double> values;
    for (int k = 0; k < count; ++k) {
        switch (kind) {
        case 0: values.push_back(k + 1); break;                                        // 1-based indices
        case 1: values.push_back(1000000.0 * k + 3 + static_cast<double>(random() % 999)); break;   // positions
        case 2: values.push_back(-2.5 + 0.25 * k); break;                              // a grid, through 0
        default: values.push_back(k == 0 ? 0 : (k % 2 ? 1 : -1) * std::ldexp(1.0, k)); break;   // wide, both signs
        }
    }
    std::shuffle(values.begin(), values.end(), random);
    for (const double value : values) {
        axis.values.push_back(value);
        // 9 before 10 and 100: numbers, never text, decide the order.
        std::string text = kind == 2 ? printed("%.2f", value) : printed("%.17g", value);
        if (value == 0 && random() % 2) text = "-0";
        if (kind == 0 && random() % 3 == 0) text += ".0";
        if (kind == 3 && value != 0 && random() % 2) text = printed("%.6e", value);
        axis.texts.push_back(text);
    }
    return axis;
}

struct Layout {
    const char* name;
    std::vector<std::string> options;
    std::string separator;   // between fields
};

const Layout kLayouts[] = {
    {"blanks", {}, " "},
    {"tabs and blanks", {}, "\t "},
    {"commas", {}, ","},
    {"semicolons", {}, " ; "},
    {"tabs", {}, "\t"},
    {"bars given", {"-d", "|"}, "|"},
};

}  // namespace

TEST(Triplets, InAnyOrderPaintTheTableOfTheirMatrix) {
    std::mt19937_64 random(1225);
    TempDir dir;
    int checked = 0;
    for (int round = 0; round < 24; ++round) {
        const Layout& layout = kLayouts[round % 6];
        const int rows = 1 + static_cast<int>(random() % 9), columns = 1 + static_cast<int>(random() % 9);
        const Coordinates rowAxis = coordinatesOf(static_cast<int>(random() % 4), rows, random);
        const Coordinates columnAxis = coordinatesOf(static_cast<int>(random() % 4), columns, random);
        // Cells: a value, a missing value named by a line, or no line at all; one value at least.
        std::vector<std::string> lines;
        std::vector<std::vector<std::string>> table(static_cast<std::size_t>(rows), std::vector<std::string>(columns, "nan"));
        std::vector<bool> rowNamed(rows), columnNamed(columns);   // a coordinate no line names is no row or column
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) {
                const unsigned kind = (i == 0 && j == 0) ? 0 : static_cast<unsigned>(random() % 4);
                if (kind == 3) continue;
                rowNamed[i] = columnNamed[j] = true;
                std::string value = kind == 2 ? (random() % 2 ? "NA" : "nan") : printed("%.9g", static_cast<double>(random() % 20001) / 7.0 - 1000);
                if (kind != 2) table[i][j] = value;
                lines.push_back(rowAxis.texts[i] + layout.separator + columnAxis.texts[j] + layout.separator + value);
            }
        std::shuffle(lines.begin(), lines.end(), random);
        const std::string end = round % 3 == 0 ? "\r\n" : "\n";
        std::string text = round % 2 ? "row" + layout.separator + "column" + layout.separator + "value" + end : "";
        for (std::size_t k = 0; k < lines.size(); ++k) {
            text += lines[k] + end;
            if (random() % 5 == 0) text += random() % 2 ? "# a comment" + end : end;
        }
        // The table: rows in ascending order of their coordinates, columns too.
        std::vector<int> rowOrder, columnOrder;
        for (int k = 0; k < rows; ++k)
            if (rowNamed[k]) rowOrder.push_back(k);
        for (int k = 0; k < columns; ++k)
            if (columnNamed[k]) columnOrder.push_back(k);
        std::sort(rowOrder.begin(), rowOrder.end(), [&](int a, int b) { return rowAxis.values[a] < rowAxis.values[b]; });
        std::sort(columnOrder.begin(), columnOrder.end(),
                  [&](int a, int b) { return columnAxis.values[a] < columnAxis.values[b]; });
        // A header first: the table's first row may hold no value, and would be its header.
        std::string expected = "header\n";
        for (const int i : rowOrder) {
            for (const int j : columnOrder) expected += table[i][j] + " ";
            expected += "\n";
        }
        dir.write("table.txt", expected);
        const RunResult want = runProgram({"--table", dir.path("table.txt"), dir.path("table.bmp")}, dir.path("table.bmp"));
        ASSERT_EQ(want.exitCode, 0) << want.out;
        for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
            SCOPED_TRACE(::testing::Message() << layout.name << ", round " << round << ", " << givenAsText(way) << ":\n"
                                              << text << "\nthe table:\n" << expected);
            std::vector<std::string> options = layout.options;
            options.insert(options.begin(), "--triplets");
            const RunResult run = runOnBytes(dir, text, way, options, "triplets.txt");
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out, want.out);
            EXPECT_EQ(run.err, want.err);
            EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, want.outputBytes);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 48);
}

TEST(Triplets, LabelsLinesToSkipQuotesAndDecimalCommas) {
    TempDir dir;
    dir.write("table.txt", "1 2\nnan 4\n");
    const RunResult want = runProgram({"--table", dir.path("table.txt"), dir.path("table.bmp")}, dir.path("table.bmp"));
    struct Spelling {
        const char* name;
        std::vector<std::string> options;
        const char* text;
    };
    const Spelling spellings[] = {
        {"a label column", {"--skip-columns=1"}, "a 0 0 1\nb 0 1 2\nc 1 1 4\n"},
        {"lines to skip", {"--skip-rows=2"}, "exported by a tool\n0 0 x\n0 0 1\n0 1 2\n1 1 4\n"},
        {"quoted fields", {}, "\"row\",\"col\",\"value\"\n\"0\",\"0\",\"1\"\n\"0\", \"1\" ,2\n1,1,\"4\"\n"},
        {"decimal commas", {"--decimal-comma"}, "0;0;1,0\n0;1;2,0\n1,0;1,0;4\n"},
        {"a byte-order mark", {}, "\xEF\xBB\xBF" "0 0 1\n0 1 2\n1 1 4\n"},
        {"a named empty value", {}, "0,0,1\n0,1,2\n1,1,4\n1,0,\n"},
    };
    for (const Spelling& spelling : spellings) {
        SCOPED_TRACE(spelling.name);
        std::vector<std::string> options = spelling.options;
        options.insert(options.begin(), "--triplets");
        const RunResult run = runOnBytes(dir, spelling.text, GivenAs::File, options, "triplets.txt");
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(run.out, want.out);
        EXPECT_EQ(run.err, want.err);
        EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, want.outputBytes);
    }
}

struct Refusal : NamedCase {
    const char* text;
    const char* line;   // after UNIX; {in} is the input
};

const Refusal kRefusals[] = {
    {"CellTwice", "1 1 5\n2 2 6\n\n# again\n1 1 7\n", "Lines 1 and 5 of {in} both name row 1, column 1"},
    {"CellTwiceAsSpeltOtherwise", "x,y,v\n-0,2.50,1\n0.0,2.5,nan\n", "Lines 2 and 3 of {in} both name row 0, column 2.5"},
    {"GenomicCellTwice", "chr\tpos\tv\n123456789\t1\t1\n123456790\t1\t2\n123456789\t1\t3\n",
     "Lines 2 and 4 of {in} both name row 123456789, column 1"},
    // A name is a row (column) of its own, a number among names one by its shortest text.
    {"NamedRowTwice", "1 1 1\nx 1 2\nx 1 3\n", "Lines 2 and 3 of {in} both name row 'x', column 1"},
    {"NumberAmongNamesTwice", "a 1 1\n5 1 2\n5.0 1 3\n", "Lines 2 and 3 of {in} both name row '5', column 1"},
    {"ColumnNamedInfTwice", "1,inf,2\n1,inf,3\n", "Lines 1 and 2 of {in} both name row 1, column 'inf'"},
    {"ColumnBeyondTheDoubles", "1 1e400 2\n", "Not a column coordinate at line 1, column 3 of {in}: '1e400'"},
    {"EmptyRow", "1,1,1\n,2,2\n", "Not a row coordinate at line 2, column 1 of {in}: ''"},
    {"EmptyQuotedColumn", "1,\"\",1\n", "Not a column coordinate at line 1, column 3 of {in}: ''"},
    {"TextAfterAQuotedRow", "1,1,1\n\"x\"y,2,2\n", "Not a row coordinate at line 2, column 1 of {in}: 'xy'"},
    {"UnclosedQuotedColumn", "1 \"b 1\n", "Not a column coordinate at line 1, column 3 of {in}: 'b 1'"},
    {"BinaryRowTwice", "1 1 1\n\x01\x02 1 1\n\x01\x02 1 1\n",
     "Lines 2 and 3 of {in} both name row '\\x01\\x02', column 1"},
    {"ValueNotAValue", "1 1 1\n1 2 4.5kg\n", "Not a value at line 2, column 5 of {in}: '4.5kg'"},
    // Quoted as a table's bad value is: UTF-8 as written, a control byte escaped, a backslash as it is.
    {"Utf8RowTwice", "1 1 1\ncaf\xc3\xa9 1 1\ncaf\xc3\xa9 1 2\n",
     "Lines 2 and 3 of {in} both name row 'caf\xc3\xa9', column 1"},
    {"ControlInAValue", "1 1 1\n1 2 c\\a\x01\n", "Not a value at line 2, column 5 of {in}: 'c\\a\\x01'"},
    {"TwoFields", "1 1 1\n1 2\n", "Line 2 of {in} has 2 fields where a triplet has 3"},
    {"FourFields", "1,1,1\n\n1,2,3,4\n", "Line 3 of {in} has 4 fields where a triplet has 3"},
    {"OneField", "5\n", "Line 1 of {in} has 1 field where a triplet has 3"},
    {"OnlyAHeader", "row col value\n", "No data rows in {in}"},
    {"OnlyComments", "# nothing\n\n", "No data rows in {in}"},
    {"OnlyMissing", "1 1 nan\n2 2 NA\n", "Every cell of {in} is a missing value"},
};

class TripletsRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(TripletsRefused, InOneLineLeavingTheOutputAsItWas) {
    const Refusal& c = GetParam();
    for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
        SCOPED_TRACE(givenAsText(way));
        TempDir dir;
        const RunResult run = runOnBytes(dir, c.text, way, {"--triplets"}, "t.txt", std::string("the picture before"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(withInputName(run.out, run), std::string("UNIX\n") + c.line + "\n");
        EXPECT_EQ(run.outputBytes, "the picture before");
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, TripletsRefused, ::testing::ValuesIn(kRefusals), CaseName());

TEST(Triplets, TooManyDistinctCoordinatesForTheFormat) {
    // Distinct rows and columns on the diagonal: the 37838th line is the first to make a BMP
    // beyond 4 GiB (54 + 113516 x 37838 bytes), and is refused there, before any cell is
    // allocated; the lines after it are never read.
    std::string text;
    for (int k = 0; k < 70000; ++k) text += std::to_string(k) + " " + std::to_string(k) + " 1\n";
    TempDir dir;
    const RunResult run = runOnBytes(dir, text, GivenAs::File, {"--triplets"}, "t.txt");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(withInputName(run.out, run),
              "UNIX\nA picture of 37838 rows and 37838 columns from {in} is too large for a BMP file\n");
}

TEST(Triplets, TheLastModeGivenWinsOverTheOthersAndTheName) {
    // As triplets: two rows and one column; as a table: two rows of three columns.
    const std::string text = "1,1,5\n2,1,6\n";
    struct Modes {
        std::vector<std::string> options;
        const char* out;
        unsigned long width;
    };
    const Modes modes[] = {
        {{"--triplets"}, "UNIX\nMin: 5 Max: 6\n", 1},
        {{"-t", "--triplets"}, "UNIX\nMin: 5 Max: 6\n", 1},
        {{"--triplets", "-t"}, "UNIX\nMin: 1 Max: 6\n", 3},
        {{"--counts", "--triplets", "-d", ","}, "UNIX\nMin: 5 Max: 6\n", 1},
    };
    for (const Modes& mode : modes) {
        SCOPED_TRACE(::testing::PrintToString(mode.options));
        TempDir dir;
        const RunResult run = runOnBytes(dir, text, GivenAs::File, mode.options, "m.csv");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, mode.out);
        EXPECT_EQ(fieldAt(run.outputBytes, 18), mode.width);   // the BMP's width field
    }
}
