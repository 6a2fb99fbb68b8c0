// --fit as a user meets it, the program run as a process: each picture against the picture of
// its bins written out by hand, the range and scale lines, the limits of each format on the
// bins' shape and the transposed one, tables from pipes, and memory that holds no cell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/Assertions.h"
#include "support/Compressed.h"
#include "support/NamedCase.h"
#include "support/NpyFiles.h"
#include "support/Pipes.h"
#include "support/Placeholders.h"
#include "support/RunConverter.h"

namespace {

#if defined(HEATMAP_PNG) && HEATMAP_PNG
constexpr bool kPng = true;
#else
constexpr bool kPng = false;
#endif

// Runs the program with options on text, written to a file of its own in dir.
RunResult convert(const TempDir& dir, const std::string& name, const std::string& text,
                  std::vector<std::string> options) {
    dir.write(name, text);
    options.push_back(dir.path(name));
    options.push_back(dir.path(name + ".out"));
    RunResult run = runProgram(options, dir.path(name + ".out"));
    run.inputPath = dir.path(name);
    return run;
}

std::string integers(int rows, int columns) {
    std::string text = std::to_string(rows) + " " + std::to_string(columns) + "\n";
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) text += std::to_string(i * columns + j + 1) + (j + 1 < columns ? " " : "\n");
    return text;
}

struct BinsCase : NamedCase {
    std::vector<std::string> options;
    std::string text;
    std::string bins;                       // the bins, worked out by hand, as a text of their own
    std::vector<std::string> binsOptions;   // what converts that text into the same picture
    const char* out;
    const char* err;
    bool png;
};

const BinsCase kBinsCases[] = {
    {"MeanOfCounts", {"--fit=2x2"}, integers(4, 4), "2 2\n3.5 5.5\n11.5 13.5\n", {},
     "UNIX\nMin: 1 Max: 16\nScale: 3.5 13.5\n", "", false},
    // k = max(ceil(3 / 2), ceil(5 / 3)) = 2: the last row and column of bins hold fewer cells.
    {"SumWithPartialEdgeBins", {"--fit=3x2", "--reduce=sum"}, integers(3, 5), "2 3\n16 24 15\n23 27 15\n", {},
     "UNIX\nMin: 1 Max: 15\nScale: 15 27\n", "", false},
    // A bin of missing cells only is missing; the others leave their missing cells out.
    {"MaxOfATableWithAMissingBin", {"-t", "--fit=2x2", "--reduce=max"}, "nan nan 2 8\nnan nan 3 1\n1 nan -3 4\n",
     "nan 8\n1 4\n", {"-t"}, "UNIX\nMin: -3 Max: 8\nScale: 1 8\n", "5 of 12 cells are missing values\n", false},
    // The picture transposed has 6 rows and 4 columns, for a box of 2 x 3: k = 2. The bins are
    // those of the matrix, then transposed, then turned upside down.
    {"MinTransposedWithRowZeroAtTheBottom", {"--fit=2x3", "--reduce=min", "--transpose", "--origin=lower"},
     integers(4, 6), "2 3\n1 3 5\n13 15 17\n", {"--transpose", "--origin=lower"},
     "UNIX\nMin: 1 Max: 24\nScale: 1 17\n", "", false},
    {"LogarithmicScaleOfBins", {"--fit=2x1", "--log"}, "2 4\n-5 -3 1 2\n-1 -1 3 4\n", "1 2\n-2.5 2.5\n", {"--log"},
     "UNIX\nMin: -5 Max: 4\nScale: 2.5 2.5\n", "1 value not above zero is painted as missing on a logarithmic scale\n",
     false},
    // n = min(7 / 3, 5 / 2) = 2, and transposed min(5 / 2, 7 / 3) = 2.
    {"EnlargedToFill", {"--fit=7x5"}, integers(2, 3), integers(2, 3), {"--scale=2"}, "UNIX\nMin: 1 Max: 6\n", "", false},
    {"TransposedAndEnlarged", {"--fit=5x7", "--transpose"}, integers(2, 3), integers(2, 3), {"--scale=2", "--transpose"},
     "UNIX\nMin: 1 Max: 6\n", "", false},
    {"ATableEnlarged", {"-t", "--fit=9x9", "--origin=lower"}, "1,2,3\n4,nan,6\n", "1,2,3\n4,nan,6\n",
     {"-t", "--scale=3", "--origin=lower"}, "UNIX\nMin: 1 Max: 6\n", "1 of 6 cells is a missing value\n", false},
    {"ExactlyTheBox", {"--fit=3x2"}, integers(2, 3), integers(2, 3), {}, "UNIX\nMin: 1 Max: 6\n", "", false},
    // No cells, and more rows than the box: nothing to reduce, a picture of no pixels as ever.
    {"NoColumnsAndMoreRowsThanTheBox", {"--fit=1x4"}, "5 0\n", "5 0\n", {}, "UNIX\nMin: 3.40282e+38 Max: -3.40282e+38\n",
     "", false},
    {"NoRowsAndMoreColumnsThanTheBox", {"--fit=4x1", "--transpose"}, "0 5\n", "0 5\n", {"--transpose"},
     "UNIX\nMin: 3.40282e+38 Max: -3.40282e+38\n", "", false},
    {"PngOfBins", {"-f", "png", "--fit=2x2"}, integers(4, 4), "2 2\n3.5 5.5\n11.5 13.5\n", {"-f", "png"},
     "UNIX\nMin: 1 Max: 16\nScale: 3.5 13.5\n", "", true},
    {"PngOfATableWithAMissingBin", {"-f", "png", "-t", "--fit=2x2"}, "nan nan 2 8\nnan nan 3 1\n1 nan -3 4\n",
     "nan 3.5\n1 0.5\n", {"-f", "png", "-t"}, "UNIX\nMin: -3 Max: 8\nScale: 0.5 3.5\n",
     "5 of 12 cells are missing values\n", true},
};

class BinsPictures : public ::testing::TestWithParam<BinsCase> {};

TEST_P(BinsPictures, AreThePicturesOfTheBins) {
    const BinsCase& c = GetParam();
    if (c.png && !kPng) GTEST_SKIP() << "built without PNG output";
    TempDir dir;
    const RunResult fit = convert(dir, "cells.txt", c.text, c.options);
    EXPECT_EQ(fit.exitCode, 0);
    EXPECT_EQ(fit.out, c.out);
    EXPECT_EQ(fit.err, c.err);
    const RunResult bins = convert(dir, "bins.txt", c.bins, c.binsOptions);
    ASSERT_EQ(bins.exitCode, 0) << bins.out;
    EXPECT_PRED_FORMAT2(sameBytes, fit.outputBytes, bins.outputBytes);
}

INSTANTIATE_TEST_SUITE_P(Fit, BinsPictures, ::testing::ValuesIn(kBinsCases), CaseName());

struct LimitCase : NamedCase {
    std::vector<std::string> options;
    const char* text;
    const char* out;   // {in} stands for the input's name
};

// No value follows the counts: a matrix let through gets as far as reading them.
const LimitCase kLimitCases[] = {
    {"BinsOfMoreCellsThanABmpHolds", {"--fit=100x100"}, "70000 70000\n",
     "UNIX\nCould not read any value from {in}: reading stopped at line 2, column 1\n"},
    {"BinsTooManyForABmp", {"--fit=60000x60000"}, "100000 100000\n",
     "UNIX\nA picture of 50000 rows and 50000 columns from {in} is too large for a BMP file\n"},
    // 1431655746 columns of 3 bytes fit a BMP's lines; as many lines of 4 padded bytes do not.
    {"TransposedTooLargeForABmp", {"--transpose"}, "1 1431655746\n",
     "UNIX\nA picture of 1431655746 rows and 1 column from {in} is too large for a BMP file\n"},
    {"AsItLiesNotTooLargeForABmp", {}, "1 1431655746\n",
     "UNIX\nCould not read any value from {in}: reading stopped at line 2, column 1\n"},
    {"EnlargedTooLargeForABmp", {"--fit=40000x40000"}, "1 1\n5\n",
     "UNIX\nA picture of 1 row and 1 column from {in} at 40000 x 40000 pixels a cell is too large for a BMP file\n"},
    // A table's rows are counted first, then its picture checked.
    {"TableEnlargedTooLargeForABmp", {"-t", "--fit=40000x40000"}, "5\n",
     "UNIX\nA picture of 1 row and 1 column from {in} at 40000 x 40000 pixels a cell is too large for a BMP file\n"},
    // A table's problems are told as without --fit, once its rows are counted.
    {"TableOfNoRows", {"-t", "--fit=10x10"}, "# nothing\n\n", "UNIX\nNo data rows in {in}\n"},
    {"TableOfOnlyMissingValues", {"-t", "--fit=1x1"}, "nan,NA\n,nan\n", "UNIX\nEvery cell of {in} is a missing value\n"},
    {"TableWithARaggedRow", {"-t", "--fit=1x1"}, "1 2\n3 4\n5\n", "UNIX\nLine 3 of {in} has 1 field where the first row has 2\n"},
};

class FitLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FitLimits, AreThoseOfThePicture) {
    const LimitCase& c = GetParam();
    TempDir dir;
    const RunResult run = convert(dir, "in.txt", c.text, c.options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, withInput(c.out, run.inputPath));
    EXPECT_FALSE(run.outputExists);
}

INSTANTIATE_TEST_SUITE_P(Fit, FitLimits, ::testing::ValuesIn(kLimitCases), CaseName());

std::string table(int rows, int columns, char delimiter) {
    std::string text = "# a table\n";
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            text += (i * 7 + j * 3) % 11 == 0 ? std::string("nan") : std::to_string((i * 31 + j * 17) % 97 - 40);
            text += j + 1 < columns ? delimiter : '\n';
        }
        if (i % 50 == 0) text += "\n  \r\n# more\r";
    }
    return text;
}

// The children's TMPDIR is only theirs: the test's own, if it has one, is put aside meanwhile,
// since a child's environment is the test's with more added, and the first TMPDIR counts.
class TestsTemporaryDirectoryAside {
public:
    TestsTemporaryDirectoryAside() {
        if (const char* old = std::getenv("TMPDIR")) saved = old, hadOne = true;
        ::unsetenv("TMPDIR");
    }
    ~TestsTemporaryDirectoryAside() {
        if (hadOne) ::setenv("TMPDIR", saved.c_str(), 1);
    }

private:
    std::string saved;
    bool hadOne = false;
};

// A table from a pipe is copied whole to a temporary file, then read as from a file: the same
// picture and lines, on one thread and on four. The counts mode needs no copy.
TEST(FitFromPipes, IsFitFromAFile) {
    TempDir dir;
    const std::string text = table(400, 300, ',');
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        const std::vector<std::string> options = {"-j", threads, "-t", "--fit=40x30", "--reduce=sum"};
        const RunResult file = convert(dir, "in.csv", text, options);
        ASSERT_EQ(file.exitCode, 0) << file.out;
        FedPipe pipe(text, PipeFeed::inPieces(4096));
        ChildSetup setup;
        setup.standardInputDescriptor = pipe.descriptor();
        std::vector<std::string> args = options;
        args.push_back("-");
        args.push_back(dir.path("pipe.bmp"));
        const RunResult piped = runProgram(args, setup, dir.path("pipe.bmp"));
        EXPECT_EQ(piped.exitCode, 0);
        EXPECT_EQ(piped.out, file.out);
        EXPECT_EQ(piped.err, file.err);
        EXPECT_PRED_FORMAT2(sameBytes, piped.outputBytes, file.outputBytes);
    }
}

TEST(FitFromPipes, SaysWhereTheCopyCouldNotBeMade) {
    TempDir dir;
    const TestsTemporaryDirectoryAside aside;
    for (const bool tableMode : {true, false}) {
        SCOPED_TRACE(tableMode ? "a table" : "counts");
        FedPipe pipe(tableMode ? "1 2\n3 4\n" : "2 2\n1 2\n3 4\n", PipeFeed::beforehand());
        ChildSetup setup;
        setup.standardInputDescriptor = pipe.descriptor();
        setup.environment = {"TMPDIR=" + dir.path("missing")};
        std::vector<std::string> args = {"--fit=1x1", "-", dir.path("out.bmp")};
        if (tableMode) args.insert(args.begin(), "-t");
        const RunResult run = runProgram(args, setup, dir.path("out.bmp"));
        if (!tableMode) {
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out, "UNIX\nMin: 1 Max: 4\nScale: 2.5 2.5\n");
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "UNIX\nCould not copy standard input to a temporary file in " + dir.path("missing") +
                               ": No such file or directory\n");
        EXPECT_FALSE(run.outputExists);
    }
}

// Under a limit on the address space that a matrix of 3000 x 3000 floats (36 MB) does not fit
// in, that matrix converts with --fit, in both modes, from a file and (a table) from a pipe:
// no array of cells is held. Without --fit the same run runs out of memory, which shows the
// limit bites.
TEST(FitMemory, HoldsNoCell) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
    TempDir dir;
    const unsigned long long step = 256ull << 10;
    unsigned long long least = 4ull << 20;
    while (least < (64ull << 20) && runConverter("1 1 5", least).exitCode != 0) least += step;
    const unsigned long long limit = least + (16ull << 20);
    const int side = 3000;
    std::string row;
    for (int j = 0; j < side; ++j) row += std::to_string(j % 10) + (j + 1 < side ? " " : "\n");
    std::string cells;
    for (int i = 0; i < side; ++i) cells += row;
    dir.write("counts.txt", std::to_string(side) + " " + std::to_string(side) + "\n" + cells);
    dir.write("table.txt", cells);
    // The same cells as a float32 .npy file in C order, as numpy.save writes: 36 MB of data.
    std::string data;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) data += littleEndianFloats({static_cast<float>(j % 10)});
    const std::string npy = npyFile(npyDict("<f4", false, "(" + std::to_string(side) + ", " + std::to_string(side) + ")"), data);
    dir.write("m.npy", npy);
#if defined(HEATMAP_GZIP) && HEATMAP_GZIP
    dir.write("table.txt.gz", gzipped(cells));
#endif
    struct Case {
        const char* about;
        std::vector<std::string> options;
        std::string input;
        const std::string* piped;   // these bytes through a pipe instead
    };
    const Case cases[] = {{"counts", {}, dir.path("counts.txt"), nullptr},
                          {"a table", {"-t"}, dir.path("table.txt"), nullptr},
                          {"a table from a pipe", {"-t"}, dir.path("table.txt"), &cells},
                          {"a .npy file", {}, dir.path("m.npy"), nullptr},
                          {"a .npy file from a pipe", {}, dir.path("m.npy"), &npy},
#if defined(HEATMAP_GZIP) && HEATMAP_GZIP
                          // Decompressed into a temporary file, then read as a table file is.
                          {"a compressed table", {"-t"}, dir.path("table.txt.gz"), nullptr},
#endif
    };
    for (const Case& c : cases) {
        for (const bool fit : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.about << (fit ? " with --fit" : " without --fit") << " under "
                                              << (limit >> 20) << " MiB");
            std::vector<std::string> args = c.options;
            args.insert(args.begin(), {"-j", "1"});
            if (fit) args.push_back("--fit=30x30");
            args.push_back(c.piped ? "-" : c.input);
            args.push_back(dir.path("out.bmp"));
            ChildSetup setup;
            setup.addressSpaceBytes = limit;
            std::unique_ptr<FedPipe> pipe;
            if (c.piped) {
                pipe = std::make_unique<FedPipe>(*c.piped, PipeFeed::inPieces(1 << 16));
                setup.standardInputDescriptor = pipe->descriptor();
            }
            const RunResult run = runProgram(args, setup, dir.path("out.bmp"));
            if (fit) {
                EXPECT_EQ(run.exitCode, 0) << run.out;
                EXPECT_EQ(run.out, "UNIX\nMin: 0 Max: 9\nScale: 4.5 4.5\n");
            } else {
                EXPECT_EQ(run.exitCode, 1);
                EXPECT_NE(run.out.find("Not enough memory to convert"), std::string::npos) << run.out;
            }
        }
    }
}

}  // namespace
