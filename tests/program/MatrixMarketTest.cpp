// Matrix Market files through the whole program: every format, field and symmetry against the
// dense counts text of the same matrix (picture bytes and standard output), from a file and
// from a pipe; and each refusal, with its one line naming the file and the line in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/Assertions.h"
#include "support/InputRuns.h"
#include "support/NamedCase.h"

namespace {

// Nine significant digits are enough to bring any float back exactly, so text made here loses
// nothing. A whole number comes out without a point, 7 as "7", which the integer variants rely on.
// The Matrix Market text and the dense text both go through here, so a value is spelled alike in
// the two.
std::string printed(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

enum class Field { Real, Integer, Pattern };
enum class Symmetry { General, Symmetric, Skew };

// The banner is what the program reads; the other three members tell the helpers below how to
// build a matrix and text that agree with it, so a new row must keep all four consistent.
struct Variant {
    const char* banner;   // after %%MatrixMarket, as a writer spells it
    bool coordinate;
    Field field;
    Symmetry symmetry;
};

// The banner with mixed case and "Double" is expected to read as a real general matrix. No array
// variant has a pattern field: the program refuses that pair, as the ArrayOfPatterns case below
// checks.
const Variant kVariants[] = {
    {"matrix coordinate real general", true, Field::Real, Symmetry::General},
    {"matrix coordinate integer general", true, Field::Integer, Symmetry::General},
    {"matrix coordinate pattern general", true, Field::Pattern, Symmetry::General},
    {"matrix coordinate real symmetric", true, Field::Real, Symmetry::Symmetric},
    {"matrix coordinate integer symmetric", true, Field::Integer, Symmetry::Symmetric},
    {"matrix coordinate pattern symmetric", true, Field::Pattern, Symmetry::Symmetric},
    {"matrix coordinate real skew-symmetric", true, Field::Real, Symmetry::Skew},
    {"matrix coordinate integer skew-symmetric", true, Field::Integer, Symmetry::Skew},
    {"MATRIX Coordinate Double General", true, Field::Real, Symmetry::General},
    {"matrix array real general", false, Field::Real, Symmetry::General},
    {"matrix array integer general", false, Field::Integer, Symmetry::General},
    {"matrix array real symmetric", false, Field::Real, Symmetry::Symmetric},
    {"matrix array integer skew-symmetric", false, Field::Integer, Symmetry::Skew},
};

// A matrix of the variant's kind: mostly zeros, as a coordinate file is for; negated across the
// diagonal for a skew-symmetric one, whose diagonal is zero.
std::vector<std::vector<float>> matrixOf(const Variant& variant, std::mt19937_64& random, int rows, int columns) {
    // Cells the loops skip keep this zero, and the text writer later takes a zero in a coordinate
    // matrix as no entry.
    std::vector<std::vector<float>> cells(static_cast<std::size_t>(rows), std::vector<float>(static_cast<std::size_t>(columns), 0.0f));
    // Pattern cells are 1 because their entries carry no number and the dense text must spell one
    // out. Integers run from -1000 to 1000. Reals are whole numbers up to a million either way
    // divided by 997, so about -1003 to 1003, mostly with long fractions that exercise the reading
    // of digits.
    const auto value = [&] {
        if (variant.field == Field::Pattern) return 1.0f;
        if (variant.field == Field::Integer) return static_cast<float>(static_cast<int>(random() % 2001) - 1000);
        return static_cast<float>((static_cast<double>(random() % 2000001) - 1000000.0) / 997.0);
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            // This comes before any draw, so a mirrored matrix gets its random values for the
            // lower triangle and diagonal alone.
            if (variant.symmetry != Symmetry::General && j > i) continue;   // mirrored below
            if (variant.symmetry == Symmetry::Skew && i == j) continue;
            // About one cell in three is filled in a coordinate matrix; an array matrix gets a
            // draw for each cell reached here, as its file lists them all.
            if (variant.coordinate && random() % 3 != 0) continue;
            const float v = value();
            cells[i][j] = v;
            // On the diagonal of a symmetric matrix this rewrites the same value. A skew-symmetric
            // one would have its diagonal negated here, but the check above has already skipped
            // it.
            if (variant.symmetry != Symmetry::General) cells[j][i] = variant.symmetry == Symmetry::Skew ? -v : v;
        }
    return cells;
}

// The Matrix Market text of cells, entries in shuffled order, with a comment, blank lines and
// now and then CRLF; a symmetric file gives each pair below the diagonal or, for some, above.
std::string matrixMarketOf(const Variant& variant, const std::vector<std::vector<float>>& cells, int columns,
                           std::mt19937_64& random) {
    const int rows = static_cast<int>(cells.size());
    // Drawn once, so one file keeps the same line end throughout.
    const std::string end = random() % 2 ? "\n" : "\r\n";
    std::string text = std::string("%%MatrixMarket ") + variant.banner + end + "% written by a test" + end + end;
    std::vector<std::string> entries;
    if (variant.coordinate) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) {
                // An integer drawn as 0 is left out too, which is why the size line takes its
                // count from the collected entries and not from the cells filled.
                if (cells[i][j] == 0.0f || (variant.symmetry != Symmetry::General && j > i)) continue;
                // Only a plain symmetric entry may swap its indices with its value untouched; a
                // skew-symmetric one would have to change sign as well. The cell at i = 4, j = 1
                // is written as "5 2 v", or about one time in four as "2 5 v".
                const bool above = variant.symmetry == Symmetry::Symmetric && random() % 4 == 0;
                // Indices in the file count from 1, those of cells from 0.
                std::string entry = std::to_string((above ? j : i) + 1) + " " + std::to_string((above ? i : j) + 1);
                if (variant.field != Field::Pattern) entry += " " + printed(cells[i][j]);
                entries.push_back(entry);
            }
        // Each coordinate entry names its own cell, so any order must give the same picture. The
        // array branch is not shuffled, since there the position of a value is what places it.
        std::shuffle(entries.begin(), entries.end(), random);
        text += std::to_string(rows) + " " + std::to_string(columns) + " " + std::to_string(entries.size()) + end;
    } else {
        // Array values go down one column after another. General columns start at row 0, symmetric
        // ones at the diagonal, and skew-symmetric ones just below it, the comparison adding 1.
        // For 6 x 6 that makes 36, 21 and 15 values.
        for (int j = 0; j < columns; ++j)
            for (int i = variant.symmetry == Symmetry::General ? 0 : j + (variant.symmetry == Symmetry::Skew); i < rows; ++i)
                entries.push_back(printed(cells[i][j]));
        // An array's size line has no entry count; rows, columns and symmetry settle how many
        // values follow.
        text += std::to_string(rows) + " " + std::to_string(columns) + end;
    }
    for (const std::string& entry : entries) text += entry + end;
    return text;
}

// The column count is passed in because a matrix without rows has no row to take it from.
std::string countsTextOf(const std::vector<std::vector<float>>& cells, int columns) {
    std::string text = std::to_string(cells.size()) + " " + std::to_string(columns) + "\n";
    for (const auto& row : cells) {
        for (const float v : row) text += printed(v) + " ";
        text += "\n";
    }
    return text;
}

}  // namespace

// The fixed seed repeats the same draws on each run. One generator serves all variants and shapes
// in turn, so adding or moving one changes the matrices of those after it.
TEST(MatrixMarket, EveryVariantPaintsItsDenseMatrix) {
    std::mt19937_64 random(20261225);
    TempDir dir;
    for (const Variant& variant : kVariants) {
        const bool square = variant.symmetry != Symmetry::General;
        for (const auto& shape : {std::pair<int, int>{1, 1}, {6, 6}, {9, 4}, {1, 7}, {5, 1}, {0, 0}, {23, 31}}) {
            // Symmetric and skew-symmetric variants use the first number for both sides: {9, 4}
            // becomes 9 x 9 and {1, 7} becomes 1 x 1 again.
            const int rows = shape.first, columns = square ? shape.first : shape.second;
            const auto cells = matrixOf(variant, random, rows, columns);
            const std::string mtx = matrixMarketOf(variant, cells, columns, random);
            dir.write("dense.txt", countsTextOf(cells, columns));
            const RunResult dense = runProgram({dir.path("dense.txt"), dir.path("dense.bmp")}, dir.path("dense.bmp"));
            // Without a good dense run there is nothing to compare with, so the test stops here.
            ASSERT_EQ(dense.exitCode, 0) << dense.out;
            for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
                // The trace carries the whole input, so a failure shows the random matrix that
                // caused it.
                SCOPED_TRACE(::testing::Message() << variant.banner << ", " << rows << " x " << columns << ", "
                                                  << givenAsText(way) << ":\n" << mtx);
                // The dense run has no -j, while these have 3 or 1, so the comparison also
                // requires that the option leave picture and output unchanged.
                const RunResult run = runOnBytes(dir, mtx, way, {"-j", way == GivenAs::File ? "3" : "1"}, "m.mtx");
                EXPECT_EQ(run.exitCode, 0);
                // Compared as printed, with no input name replaced, although the two runs read
                // differently named inputs.
                EXPECT_EQ(run.out, dense.out);
                EXPECT_EQ(run.err, "");
                EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, dense.outputBytes);
            }
        }
    }
}

// The text is a C string and ends at its first zero byte, so a case cannot contain one.
struct Refusal : NamedCase {
    const char* text;
    const char* line;   // after UNIX; {in} is the input
};

const Refusal kRefusals[] = {
    {"Complex", "%%MatrixMarket matrix coordinate complex general\n1 1 1\n1 1 1 0\n",
     "{in} holds a complex Matrix Market matrix; heatmap paints real ones"},
    {"Hermitian", "%%MatrixMarket matrix coordinate real hermitian\n1 1 1\n1 1 1\n",
     "{in} holds a hermitian Matrix Market matrix, which is complex; heatmap paints real ones"},
    {"Vector", "%%MatrixMarket vector coordinate real general\n3 1\n1 1\n",
     "The Matrix Market banner of {in} is not one heatmap reads: '%%MatrixMarket vector coordinate real general'"},
    {"ArrayOfPatterns", "%%MatrixMarket matrix array pattern general\n1 1\n",
     "The Matrix Market banner of {in} is not one heatmap reads: '%%MatrixMarket matrix array pattern general'"},
    {"BinaryInTheBanner", "%%MatrixMarket matrix \x01\x7f real general\n1 1\n1\n",
     "The Matrix Market banner of {in} is not one heatmap reads: '%%MatrixMarket matrix \\x01\\x7f real general'"},
    {"SymmetricNotSquare", "%%MatrixMarket matrix array real symmetric\n2 3\n1 2 3 4 5\n",
     "{in} holds a symmetric Matrix Market matrix of 2 x 3, but such a matrix is square"},
    {"NoSizeLine", "%%MatrixMarket matrix coordinate real general\n% only comments\nx 2 1\n",
     "Not a count at line 3, column 1 of {in}: 'x'"},
    {"NegativeSize", "%%MatrixMarket matrix coordinate real general\n3 -2 1\n", "Not a count at line 2, column 3 of {in}: '-2'"},
    {"RowOutside", "%%MatrixMarket matrix coordinate real general\n2 2 2\n1 1 5\n3 1 5\n",
     "Line 4 of {in} names row 3, column 1, outside its 2 x 2 matrix"},
    {"ColumnZero", "%%MatrixMarket matrix coordinate pattern general\n2 2 1\n\n\n1 0\n",
     "Line 5 of {in} names row 1, column 0, outside its 2 x 2 matrix"},
    {"SkewDiagonal", "%%MatrixMarket matrix coordinate real skew-symmetric\n2 2 1\n2 2 1.5\n",
     "Line 3 of {in} gives an entry on the diagonal of a skew-symmetric matrix, which is 0 there"},
    {"Repeated", "%%MatrixMarket matrix coordinate real general\n2 2 3\n1 2 1\n2 1 2\n1 2 3\n",
     "Line 5 of {in} gives row 1, column 2, or its mirror image, a second time"},
    {"RepeatedMirror", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n2 1 1\n1 2 3\n",
     "Line 4 of {in} gives row 1, column 2, or its mirror image, a second time"},
    {"TooFewEntries", "%%MatrixMarket matrix coordinate real general\n2 2 3\n1 1 1\n2 2 2\n",
     "{in} ends after 2 of the 3 entries its size line gives"},
    {"TooFewValues", "%%MatrixMarket matrix array real general\n2 2\n1 2 3\n", "{in} ends after 3 of the 4 entries its size line gives"},
    {"TooManyEntries", "%%MatrixMarket matrix coordinate real general\n2 2 1\n1 1 1\n2 2 2\n",
     "{in} holds more than the 1 entries its size line gives: the next is at line 4, column 1"},
    {"NotAValue", "%%MatrixMarket matrix coordinate real general\n2 2 1\n1 1 nan\n", "Not an entry at line 3, column 5 of {in}: 'nan'"},
    {"Utf8Entry", "%%MatrixMarket matrix coordinate real general\n2 2 1\n1 1 caf\xc3\xa9\n",
     "Not an entry at line 3, column 5 of {in}: 'caf\xc3\xa9'"},
    {"NotAnIndex", "%%MatrixMarket matrix coordinate real general\n2 2 1\n1.5 1 1\n", "Not an entry at line 3, column 1 of {in}: '1.5'"},
    {"IndexWithAPoint", "%%MatrixMarket matrix coordinate pattern general\n2 2 1\n2 1.0\n",
     "Not an entry at line 3, column 3 of {in}: '1.0'"},
    {"IndexWithALetter", "%%MatrixMarket matrix coordinate real general\n2 2 1\n 2x 1 1\n",
     "Not an entry at line 3, column 2 of {in}: '2x'"},
    {"EntryCountBeyond64Bits", "%%MatrixMarket matrix coordinate real general\n2 2 12345678901234567890123\n1 1 1\n",
     "{in} ends after 1 of the 12345678901234567890123 entries its size line gives"},
    {"EntryCountWithAPlusAndZeros", "%%MatrixMarket matrix coordinate real general\n2 2 +003\n1 1 1\n2 2 2\n",
     "{in} ends after 2 of the 3 entries its size line gives"},
    {"TextAfter", "%%MatrixMarket matrix array real general\n1 1\n1\n% fine\nend\n", "Not an entry at line 5, column 1 of {in}: 'end'"},
    {"TooLargeForABmp", "%%MatrixMarket matrix coordinate real general\n100000 100000 0\n",
     "A picture of 100000 rows and 100000 columns from {in} is too large for a BMP file"},
};

class MatrixMarketRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(MatrixMarketRefused, InOneLineLeavingTheOutputAsItWas) {
    const Refusal& c = GetParam();
    for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
        SCOPED_TRACE(givenAsText(way));
        // A new directory for each way keeps the first run's files from reaching the second.
        TempDir dir;
        // The last argument is what the output holds before the run; finding it unchanged
        // afterwards shows that a refusal wrote nothing over it.
        const RunResult run = runOnBytes(dir, c.text, way, {}, "m.mtx", std::string("the picture before"));
        EXPECT_EQ(run.exitCode, 1);
        // The input's name differs between a file and a pipe, so it is turned back into {in}
        // first. Comparing the whole output also fails a run that prints a second message.
        EXPECT_EQ(withInputName(run.out, run), std::string("UNIX\n") + c.line + "\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.outputBytes, "the picture before");
    }
}

// Case names become test names, so each must be unique in the table and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Files, MatrixMarketRefused, ::testing::ValuesIn(kRefusals), CaseName());
