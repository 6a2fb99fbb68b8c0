// .npy files through the whole program, from a file and from a pipe: what it paints, and each
// refusal with its one line and exit status 1, the output left as it was. The values of every
// dtype against tables are npy_check.py's.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/Assertions.h"
#include "support/Bytes.h"
#include "support/InputRuns.h"
#include "support/NamedCase.h"
#include "support/NpyFiles.h"

namespace {

struct NpyRun : NamedCase {
    std::string bytes;
    const char* out;   // after UNIX; {in} is the input
    const char* err;
    int exitCode;
    std::vector<std::string> options = {};
};

const std::string kSix = littleEndianFloats({1, 2, 3, 4, 5, 6});
const std::string kNaN = littleEndianFloats({std::numeric_limits<float>::quiet_NaN()});

const NpyRun kRuns[] = {
    {"Matrix", npyFile(npyDict("<f4", false, "(2, 3)"), kSix), "Min: 1 Max: 6\n", "", 0},
    {"VersionTwo", npyFile(npyDict("<f4", true, "(3, 2)"), kSix, 2), "Min: 1 Max: 6\n", "", 0},
    {"Row", npyFile(npyDict("<f4", false, "(6,)"), kSix), "Min: 1 Max: 6\n", "", 0},
    {"NoRows", npyFile(npyDict("<f4", false, "(0, 6)"), ""), "Min: 3.40282e+38 Max: -3.40282e+38\n", "", 0},
    {"MissingCell", npyFile(npyDict("<f4", false, "(2, 1)"), littleEndianFloats({2}) + kNaN), "Min: 2 Max: 2\n",
     "1 of 2 cells is a missing value\n", 0},
    {"EveryCellMissing", npyFile(npyDict("<f4", false, "(2,)"), kNaN + kNaN), "Every cell of {in} is a missing value\n",
     "", 1},
    {"ThreeDimensions", npyFile(npyDict("<f4", false, "(1, 2, 3)"), kSix),
     "{in} holds a 3-dimensional array (1 x 2 x 3); heatmap paints 2-dimensional ones\n", "", 1},
    {"Complex", npyFile(npyDict("<c8", false, "(3,)"), kSix), "{in} holds complex numbers (<c8); heatmap paints real ones\n",
     "", 1},
    {"Strings", npyFile(npyDict("<U2", false, "(3,)"), std::string(24, 'a')),
     "{in} holds strings (<U2); heatmap paints numbers\n", "", 1},
    {"Objects", npyFile(npyDict("|O", false, "(1,)"), "\x80\x02N."),
     "{in} holds Python objects (|O); heatmap paints numbers\n", "", 1},
    {"Records", npyFile("{'descr': [('x', '<f4'), ('y', '<f4')], 'fortran_order': False, 'shape': (3,), }", kSix),
     "{in} holds records of fields (a structured dtype); heatmap paints arrays of one number type\n", "", 1},
    {"DataCutShort", npyFile(npyDict("<f4", false, "(2, 3)"), kSix.substr(0, 21)),
     "Could not read {in}: the file ends after 21 of the 24 bytes of data its .npy header describes\n", "", 1},
    {"HeaderCutShort", npyFile(npyDict("<f4", false, "(2, 3)"), "").substr(0, 40),
     "Could not read {in}: its .npy header is cut short: it is 128 bytes long, and the file ends after 40\n", "", 1},
    {"NotAHeader", npyFile("{'descr': '<f4', 'shape': (2, 3)}", kSix), "Could not read {in}: its .npy header has no 'fortran_order'\n",
     "", 1},
    {"TooLargeForABmp", npyFile(npyDict("<f4", false, "(100000, 100000)"), ""),
     "A picture of 100000 rows and 100000 columns from {in} is too large for a BMP file\n", "", 1},
    {"MoreRowsThanAnInt", npyFile(npyDict("|u1", false, "(3000000000, 0)"), ""),
     "{in} holds an array of 3000000000 x 0 cells; heatmap paints at most 2147483647 rows and columns\n", "", 1},
    // With --fit no picture's limit bounds the cells: 2^64 + 64 bytes of data, which wrapped
    // round to the 64 bytes the file holds.
    {"DataSizeBeyond64Bits", npyFile(npyDict("<f8", false, "(1073807362, 2147352580)"), std::string(64, '\0')),
     "{in} holds an array of 1073807362 x 2147352580 cells of 8 bytes each, too large to read: its size passes 64 "
     "bits\n", "", 1, {"--fit=100x100"}},
    {"Npz", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + "arr_0.npy",
     "{in} is a zip archive, as numpy.savez writes: heatmap reads one array, saved with numpy.save (.npy)\n", "", 1},
};

class NpyFile : public ::testing::TestWithParam<NpyRun> {};

TEST_P(NpyFile, ConvertsOrSaysWhyNotInOneLine) {
    const NpyRun& c = GetParam();
    for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
        SCOPED_TRACE(givenAsText(way));
        TempDir dir;
        const RunResult run = runOnBytes(dir, c.bytes, way, c.options, "in.npy", std::string("the picture before"));
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(withInputName(run.out, run), std::string("UNIX\n") + c.out);
        EXPECT_EQ(run.err, c.err);
        if (c.exitCode != 0) EXPECT_EQ(run.outputBytes, "the picture before");
        else EXPECT_EQ(fieldAt(run.outputBytes, 2), run.outputBytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, NpyFile, ::testing::ValuesIn(kRuns), CaseName());

// The same six values as a table and as .npy files in both orders give the same bytes.
TEST(NpyFile, PaintsWhatTheTableOfItsValuesPaints) {
    TempDir dir;
    dir.write("m.txt", "1 2 3\n4 5 6\n");
    const RunResult table = runProgram({"--table", dir.path("m.txt"), dir.path("table.bmp")}, dir.path("table.bmp"));
    ASSERT_EQ(table.exitCode, 0);
    const std::string columns = littleEndianFloats({1, 4, 2, 5, 3, 6});
    for (const std::string& npy : {npyFile(npyDict("<f4", false, "(2, 3)"), kSix), npyFile(npyDict("<f4", true, "(2, 3)"), columns)}) {
        for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
            SCOPED_TRACE(givenAsText(way));
            const RunResult run = runOnBytes(dir, npy, way, {});
            EXPECT_EQ(run.out, table.out);
            EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, table.outputBytes);
        }
    }
}

// A column vector is a column, as numpy prints it and as the table of its values is: only
// dimensions of length 1 beyond the second are dropped, in either order.
TEST(NpyFile, ColumnIsPaintedAsTheTableOfItsValues) {
    TempDir dir;
    dir.write("column.txt", "1\n2\n3\n");
    const RunResult table = runProgram({"--table", dir.path("column.txt"), dir.path("table.bmp")}, dir.path("table.bmp"));
    ASSERT_EQ(table.exitCode, 0);
    const std::string three = littleEndianFloats({1, 2, 3});
    struct Column {
        const char* shape;
        bool fortran;
    };
    for (const Column& column : {Column{"(3, 1)", false}, Column{"(3, 1)", true}, Column{"(3, 1, 1)", false},
                                 Column{"(3, 1, 1)", true}}) {
        SCOPED_TRACE(::testing::Message() << column.shape << (column.fortran ? ", Fortran order" : ", C order"));
        const RunResult run = runOnBytes(dir, npyFile(npyDict("<f4", column.fortran, column.shape), three), GivenAs::File, {});
        EXPECT_EQ(run.out, table.out);
        EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, table.outputBytes);
    }
}

// With --fit, data in C order goes into the bins a block at a time as it is read, on every
// worker; in Fortran order the matrix is held whole and then reduced. Both must give the
// same picture and lines, for every reduction, from a file and a pipe, on one thread or four:
// 1500 x 1000 cells are two blocks, bins of 50 cells a side, NaNs and zeros of both signs.
TEST(NpyFile, WithFitItsBlocksGiveTheBinsOfTheWholeMatrix) {
    const int rows = 1500, columns = 1000;
    const auto floatAt = [](int i, int j) -> float {
        if ((i * j) % 97 == 5) return std::numeric_limits<float>::quiet_NaN();
        if ((i + j) % 89 == 0) return (i % 2 == 0) ? -0.0f : 0.0f;
        return static_cast<float>((i * 7 + j * 13) % 101 - 50) + 0.25f;
    };
    const auto byteAt = [](int i, int j) { return static_cast<char>((i * 3 + j) % 200 - 100); };
    struct Case {
        const char* descr;
        const char* reduce;
    };
    const Case cases[] = {{"<f4", "mean"}, {"<f4", "sum"}, {"<f4", "max"}, {"|i1", "min"}};
    for (const Case& c : cases) {
        const bool floats = std::string(c.descr) == "<f4";
        std::string inRows, inColumns;
        for (int k = 0; k < rows * columns; ++k) {
            const int i = k / columns, j = k % columns;   // row order
            const int fi = k % rows, fj = k / rows;       // column order
            if (floats) {
                inRows += littleEndianFloats({floatAt(i, j)});
                inColumns += littleEndianFloats({floatAt(fi, fj)});
            } else {
                inRows += byteAt(i, j);
                inColumns += byteAt(fi, fj);
            }
        }
        const std::string shape = "(" + std::to_string(rows) + ", " + std::to_string(columns) + ")";
        const std::vector<std::string> fit = {"--fit=40x30", std::string("--reduce=") + c.reduce};
        TempDir dir;
        std::vector<std::string> one = fit;
        one.insert(one.begin(), {"-j", "1"});
        const RunResult whole = runOnBytes(dir, npyFile(npyDict(c.descr, true, shape), inColumns), GivenAs::File, one);
        ASSERT_EQ(whole.exitCode, 0) << c.descr << " " << c.reduce << ": " << whole.out;
        for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
            for (const char* threads : {"1", "4"}) {
                SCOPED_TRACE(::testing::Message() << c.descr << ", --reduce=" << c.reduce << ", " << givenAsText(way)
                                                  << ", -j " << threads);
                std::vector<std::string> options = fit;
                options.insert(options.begin(), {"-j", threads});
                const RunResult run = runOnBytes(dir, npyFile(npyDict(c.descr, false, shape), inRows), way, options);
                EXPECT_EQ(run.exitCode, 0);
                EXPECT_EQ(run.out, whole.out);
                EXPECT_EQ(run.err, whole.err);
                EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, whole.outputBytes);
            }
        }
    }
}

}  // namespace
