// The program as a process: standard output, standard error, exit status and the BMP bytes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/NamedCase.h"
#include "support/Placeholders.h"
#include "support/RunConverter.h"

namespace {

// The blue, green and red bytes of the pixel at (row from the top, column) of a BMP file.
std::string pixelAt(const std::string& bmp, int row, int column) {
    // A BMP header holds the width at byte 18 and the height at byte 22, so the position follows
    // from the file itself and not from what the test asked for.
    const unsigned long width = fieldAt(bmp, 18), height = fieldAt(bmp, 22);
    // Each line takes 3 bytes a pixel, rounded up to a multiple of 4: a width of 3 gives 9 bytes
    // padded to 12, a width of 5 gives 15 padded to 16.
    const std::size_t padded = (3 * width + 3) / 4 * 4;
    // Lines are stored bottom first after the 54 header bytes, so in a picture of height 2 the top
    // row starts one padded line in. The subtraction is unsigned: row must be below the height, or
    // it wraps round.
    const std::size_t offset = 54 + (height - 1 - row) * padded + 3 * column;
    return bmp.substr(offset, 3);
}

// Takes the usual red, green, blue order and stores it reversed, as BMP does, so that results
// compare directly with pixelAt. The casts are needed because a braced list refuses to narrow an
// int to a char.
std::string bgr(int red, int green, int blue) {
    return std::string{static_cast<char>(blue), static_cast<char>(green), static_cast<char>(red)};
}

}  // namespace

TEST(ConverterTest, WrongArgumentCountPrintsUsage) {
    // One count below and one above what the program takes. The name given as the third argument
    // of runProgram must come back in the usage text.
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b", "c"}}) {
        const RunResult run = runProgram(args, "", "conv");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "UNIX\nUsage: conv <infile.txt> <outfile.bmp>\nTry 'conv --help' for more information.\n");
    }
}

// The first string of each row fills the NamedCase base, the other two fill the members here.
struct RangeCase : NamedCase {
    const char* text;
    // Without the leading "UNIX" line and the final line break, which the test adds.
    const char* rangeLine;
};

// Some expectations follow from float: a matrix of no values leaves the minimum at the largest
// float and the maximum at its negative, and 1e39 lies beyond the float range, so it reads as
// infinity. Numbers print with six significant digits, so 123456789 becomes 1.23457e+08. In "1 3
// 1-2 .5" the minus starts a new number, giving 1, -2 and 0.5. The byte order mark is a separate
// literal because a hex escape would otherwise take in the digit 2 after it.
const RangeCase kRangeCases[] = {
    {"CountsThenRows", "2 3\n1 2 3\n4 5 6\n", "Min: 1 Max: 6"},
    {"OneValuePerLine", "2\n3\n1\n2\n3\n4\n5\n6\n", "Min: 1 Max: 6"},
    {"CarriageReturns", "2 3\r\n1 2 3\r\n4 5 6\r\n", "Min: 1 Max: 6"},
    {"NoFinalLineBreak", "2 3 1 2 3 4 5 6", "Min: 1 Max: 6"},
    {"MixedNotation", "1 4\n-0.5 0.25 3e2 7\n", "Min: -0.5 Max: 300"},
    {"EmptyMatrix", "0 0\n", "Min: 3.40282e+38 Max: -3.40282e+38"},
    {"SignEndsANumber", "1 3 1-2 .5", "Min: -2 Max: 1"},
    {"CountsWithZeroAndSign", "03 +1 1 2 3", "Min: 1 Max: 3"},
    {"HugeBecomesInfinity", "1 2 1 1e39", "Min: 1 Max: Infinity"},
    {"HugeNegativeBecomesMinusInfinity", "1 2 -1e39 1", "Min: -Infinity Max: 1"},
    {"TrailingTextIgnored", "1 1 5 and then some text", "Min: 5 Max: 5"},
    {"GeneralNotation", "1 3 1e6 0.0001 123456789", "Min: 0.0001 Max: 1.23457e+08"},
    {"ByteOrderMarkFirst", "\xEF\xBB\xBF" "2 1\n7\n8\n", "Min: 7 Max: 8"},
};

// Empty on purpose: it gives the suite its name and its GetParam.
class RangeLine : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeLine, IsPrintedAfterReading) {
    const RunResult run = runConverter(GetParam().text);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("UNIX\n") + GetParam().rangeLine + "\n");
    // An empty standard error is part of each case: text after the last wanted value, for
    // instance, must not bring a warning.
    EXPECT_EQ(run.err, "");
}

// CaseName builds the test names from the rows, so names within a table must be unique and made of
// characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Text, RangeLine, ::testing::ValuesIn(kRangeCases), CaseName());

// The values 1 to 6 span 5, so each step of 1 moves 255 / 5 = 51 entries along the colour map: 1
// is entry 0, 2 is entry 51 and 6 is entry 255.
TEST(ConverterTest, SixValuesMakeTheExactPicture) {
    const RunResult run = runConverter("2 3\n1 2 3\n4 5 6\n");
    ASSERT_EQ(run.exitCode, 0);
    // The explicit length of 54 is needed because the literal is full of zero bytes, at the first
    // of which a plain conversion would stop. The file size is 0x4E = 78, which is 54 plus two
    // lines of 12 bytes; the image size is 0x18 = 24.
    const std::string header(
        "BM\x4E\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x03\x00\x00\x00\x02\x00\x00\x00"
        "\x01\x00\x18\x00\x00\x00\x00\x00\x18\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00",
        54);
    // Bottom line first: entries 153, 204, 255; then the top line: entries 0, 51, 102.
    const std::string pixels = bgr(255, 154, 0) + bgr(255, 255, 51) + bgr(255, 255, 255) + std::string(3, '\0') +
                               bgr(2, 0, 0) + bgr(138, 0, 0) + bgr(255, 18, 0) + std::string(3, '\0');
    EXPECT_EQ(run.outputBytes, header + pixels);
}

// A missing cell never takes a colour the map gives a value: gray holds the default grey as
// its entry 128 (127 reversed), so its missing cells are magenta; a colour given is kept, and
// a map without that grey keeps it.
TEST(ConverterTest, TheDefaultMissingColorIsNoEntryOfTheMap) {
    struct Case {
        std::vector<std::string> options;
        // The three bytes as bgr gives them, ready to compare with pixelAt.
        std::string missing;
    };
    const Case cases[] = {
        {{"-c", "gray"}, bgr(255, 0, 255)},
        {{"-c", "gray", "--reverse"}, bgr(255, 0, 255)},
        {{"-c", "gray", "--missing-color=808080"}, bgr(128, 128, 128)},
        {{}, bgr(128, 128, 128)},
        {{"-c", "viridis"}, bgr(128, 128, 128)},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& option : c.options) name += option + " ";
        SCOPED_TRACE(name);
        TempDir dir;
        dir.write("in.txt", "1 nan 3\n");   // 1 and 3 are the ends: entries 0 and 255, not 128
        std::vector<std::string> args = c.options;
        // With -t the text is read as a table, so the 1 that opens it is a value and not a row
        // count. The missing cell is then row 0, column 1.
        args.insert(args.end(), {"-t", dir.path("in.txt"), dir.path("out.bmp")});
        const RunResult run = runProgram(args, dir.path("out.bmp"));
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(pixelAt(run.outputBytes, 0, 1), c.missing);
    }
}

// The zeros lie on one diagonal, so a picture upside down or mirrored would put white in the top
// left corner and fail.
TEST(ConverterTest, RowZeroIsTheTopLine) {
    const RunResult run = runConverter("2 2\n0 1\n1 0\n");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(pixelAt(run.outputBytes, 0, 0), bgr(2, 0, 0));
    EXPECT_EQ(pixelAt(run.outputBytes, 0, 1), bgr(255, 255, 255));
    EXPECT_EQ(pixelAt(run.outputBytes, 1, 0), bgr(255, 255, 255));
    EXPECT_EQ(pixelAt(run.outputBytes, 1, 1), bgr(2, 0, 0));
}

TEST(ConverterTest, FileLengthIsHeaderPlusPaddedRows) {
    struct Case { int rows, columns; std::size_t length; };
    // The widths cover different paddings: 4 columns fill 12 bytes exactly, 5 need 1 byte more, 7
    // need 3. For 2 x 7 that is 54 + 2 * 24 = 102. A shape with no rows or no columns is the
    // header alone.
    const Case cases[] = {{1, 1, 58}, {1, 5, 70}, {5, 1, 74}, {3, 4, 90}, {2, 7, 102}, {0, 3, 54}, {3, 0, 54}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns);
        std::string text = std::to_string(c.rows) + " " + std::to_string(c.columns);
        // Writes exactly as many values as the counts ask for, none when either count is 0.
        for (int k = 0; k < c.rows * c.columns; ++k) text += " " + std::to_string(k % 3);
        const RunResult run = runConverter(text);
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.outputBytes.size(), c.length);
        EXPECT_EQ(fieldAt(run.outputBytes, 2), c.length);           // fileSize
        EXPECT_EQ(fieldAt(run.outputBytes, 34), c.length - 54);     // imageSize
        EXPECT_EQ(fieldAt(run.outputBytes, 18), unsigned(c.columns));
        EXPECT_EQ(fieldAt(run.outputBytes, 22), unsigned(c.rows));
    }
}

// The minimum equals the maximum here, so there is no span to scale the value over; the cell must
// still get a definite colour, that of the lowest entry.
TEST(ConverterTest, EqualValuesPaintEntryZero) {
    const RunResult run = runConverter("1 1 42");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "UNIX\nMin: 42 Max: 42\n");
    EXPECT_EQ(pixelAt(run.outputBytes, 0, 0), bgr(2, 0, 0));
}

// Reading stops for good at the x: the 4 after it is not picked up, which is why the maximum stays
// 2. The x is the fifth character of "1 2 x 4", hence column 5. The bottom row then holds 2 twice,
// the top of the range and so white.
TEST(ConverterTest, ShortTextRepeatsTheLastValueAndWarns) {
    const RunResult run = runConverter("2 2\n1 2 x 4\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "UNIX\nMin: 1 Max: 2\n");
    EXPECT_EQ(run.err, "Warning: read 2 of 4 values from " + run.inputPath +
                           "; reading stopped at line 2, column 5, and the remaining cells repeat the last value read\n");
    EXPECT_EQ(pixelAt(run.outputBytes, 0, 0), bgr(2, 0, 0));
    EXPECT_EQ(pixelAt(run.outputBytes, 1, 0), bgr(255, 255, 255));
    EXPECT_EQ(pixelAt(run.outputBytes, 1, 1), bgr(255, 255, 255));
}

// Unlike a stop at a bad character, here the text simply ends, directly after a digit; that last
// number still counts as read.
TEST(ConverterTest, TextEndingEarlyRepeatsTheLastValue) {
    const RunResult run = runConverter("2 2\n1 2\n3");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "UNIX\nMin: 1 Max: 3\n");
    EXPECT_NE(run.err.find("read 3 of 4 values"), std::string::npos) << run.err;
    EXPECT_EQ(pixelAt(run.outputBytes, 1, 0), bgr(255, 255, 255));
    EXPECT_EQ(pixelAt(run.outputBytes, 1, 1), bgr(255, 255, 255));   // the fourth cell is 3 again
}

struct RejectCase : NamedCase {
    const char* text;
    const char* message;   // {in} stands for the input file's name
};

// The limits are chosen close to the edge. 2147483648 is one more than the largest int. One row of
// 1431655747 columns takes 4294967241 bytes, padded to 4294967244; with the header that is
// 4294967298, just past the 4294967295 a 32-bit file size can hold. One column of 1073741824 rows
// takes 4 bytes a row, which is 2^32 before the header. In "3.5 2" the row count reads as 3 and
// the column count then fails at ".5".
const RejectCase kRejectCases[] = {
    {"EmptyFile", "", "Could not read the row count from {in}"},
    {"NotANumber", "rows 3", "Could not read the row count from {in}"},
    {"NoColumnCount", "3", "Could not read the column count from {in}"},
    {"FractionalCount", "3.5 2", "Could not read the column count from {in}"},
    {"NegativeRows", "-1 3", "Negative row count in {in}"},
    {"NegativeColumns", "3 -2", "Negative column count in {in}"},
    {"RowsBeyondInt", "2147483648 1", "The row count in {in} is too large: at most 2147483647"},
    {"ColumnsFarBeyondInt", "1 99999999999999999999999", "The column count in {in} is too large: at most 2147483647"},
    {"BeyondBmp", "70000 70000", "A picture of 70000 rows and 70000 columns from {in} is too large for a BMP file"},
    {"LargestIntBoth", "2147483647 2147483647",
     "A picture of 2147483647 rows and 2147483647 columns from {in} is too large for a BMP file"},
    {"NoValueAtAll", "2 2\nx", "Could not read any value from {in}: reading stopped at line 2, column 1"},
    {"NoValueBeforeTheEnd", "2 2\n", "Could not read any value from {in}: reading stopped at line 2, column 1"},
    {"OneRowBeyondBmp", "1 1431655747", "A picture of 1 row and 1431655747 columns from {in} is too large for a BMP file"},
    {"OneColumnBeyondBmp", "1073741824 1", "A picture of 1073741824 rows and 1 column from {in} is too large for a BMP file"},
    {"ByteOrderMarkOnly", "\xEF\xBB\xBF", "Could not read the row count from {in}"},
    {"PartOfAByteOrderMark", "\xEF\xBB" "2 2 1 2 3 4", "Could not read the row count from {in}"},
    {"LoneCarriageReturnsEndLines", "2 2\r\rx", "Could not read any value from {in}: reading stopped at line 3, column 1"},
};

class Rejected : public ::testing::TestWithParam<RejectCase> {};

TEST_P(Rejected, WithOneLineAndStatusOneLeavingNoOutput) {
    const RunResult run = runConverter(GetParam().text);
    EXPECT_EQ(run.exitCode, 1);
    // The placeholder is filled in after the run, because the input's path comes back with the
    // result. Comparing the whole output also proves that no range line was printed before the
    // refusal.
    EXPECT_EQ(run.out, "UNIX\n" + withInput(GetParam().message, run.inputPath) + "\n");
    EXPECT_FALSE(run.outputExists);
}

INSTANTIATE_TEST_SUITE_P(Text, Rejected, ::testing::ValuesIn(kRejectCases), CaseName());

// On Linux each write to /dev/full fails for lack of space, so the values are read and their range
// printed before the error appears.
TEST(ConverterTest, FailedWriteIsReported) {
    TempDir dir;
    dir.write("in.txt", "2 3 1 2 3 4 5 6");
    const RunResult run = runProgram({dir.path("in.txt"), "/dev/full"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "UNIX\nMin: 1 Max: 6\nCould not write /dev/full\n");
}

TEST(ConverterTest, NewOutputGetsMode0664LessTheUmask) {
    for (mode_t mask : {mode_t(002), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
        // The umask belongs to the whole process and the child inherits it, so it is set before
        // the run. It is put back before the first ASSERT, which could leave the test early and
        // pass the mask on to later tests.
        const mode_t previous = umask(mask);
        TempDir dir;
        dir.write("in.txt", "1 1 5");
        const RunResult run = runProgram({dir.path("in.txt"), dir.path("out.bmp")}, dir.path("out.bmp"));
        umask(previous);
        EXPECT_EQ(run.exitCode, 0);
        struct stat info {};
        ASSERT_EQ(stat(dir.path("out.bmp").c_str(), &info), 0);
        // Masking with 0777 drops the file type bits. The three masks give 0664, 0644 and 0600.
        EXPECT_EQ(info.st_mode & 0777, 0664 & ~mask);
    }
}

TEST(ConverterTest, ExistingOutputIsReplacedAndKeepsItsMode) {
    TempDir dir;
    dir.write("in.txt", "1 1 5");
    // Far longer than the 58 bytes of the new picture, so any old bytes left at the end would show
    // in the size.
    dir.write("out.bmp", std::string(1000, 'x'));
    // Set by chmod, which the umask does not affect, and different from the 0664 a new file starts
    // from, so a mode that was not kept is noticed under a common umask such as 022.
    chmod(dir.path("out.bmp").c_str(), 0600);
    const RunResult run = runProgram({dir.path("in.txt"), dir.path("out.bmp")}, dir.path("out.bmp"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.outputBytes.size(), 58u);
    struct stat info {};
    ASSERT_EQ(stat(dir.path("out.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The picture replaces the output only when it is whole: a failed run leaves the old file as
// it was and no new one. A link is followed to the file it names, which is replaced; a file
// with another hard link is written in place, both names seeing the new picture, and emptied
// by a failed run.
TEST(ConverterTest, APictureReplacesTheOutputOnlyWhenWhole) {
    enum class Output { Plain, SymbolicLink, HardLink };
    struct Case {
        const char* name;
        Output output;
        bool fails;
        const char* expected;   // the file the output names, afterwards: "old", or "new" for the picture
    };
    const Case cases[] = {
        {"plain, converted", Output::Plain, false, "new"},
        {"plain, failed", Output::Plain, true, "old"},
        {"symbolic link, converted", Output::SymbolicLink, false, "new"},
        {"symbolic link, failed", Output::SymbolicLink, true, "old"},
        {"hard link, converted", Output::HardLink, false, "new"},
        {"hard link, failed", Output::HardLink, true, ""},
    };
    TempDir dir;
    dir.write("good.txt", "1 1 5");
    dir.write("bad.txt", "1 1 x");
    // The reference picture comes from the program itself: this test is about where the bytes
    // land, not what they are.
    const std::string picture = runProgram({dir.path("good.txt"), dir.path("picture.bmp")}, dir.path("picture.bmp")).outputBytes;
    ASSERT_EQ(picture.size(), 58u);
    unlink(dir.path("picture.bmp").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir.path("out.bmp");
        // The file whose content is checked: the link's target for a symbolic link, the output
        // itself otherwise.
        const std::string file = c.output == Output::SymbolicLink ? dir.path("target.bmp") : output;
        dir.write(c.output == Output::SymbolicLink ? "target.bmp" : "out.bmp", "old");
        if (c.output == Output::SymbolicLink) {
            // A relative target is looked up from the link's own directory, so this names the file
            // just written beside it.
            ASSERT_EQ(symlink("target.bmp", output.c_str()), 0);
        }
        if (c.output == Output::HardLink) {
            ASSERT_EQ(link(output.c_str(), dir.path("other.bmp").c_str()), 0);
        }
        // "1 1 x" has valid counts and fails at its first value, so the run fails after the input
        // has been opened and partly read.
        const RunResult run = runProgram({dir.path(c.fails ? "bad.txt" : "good.txt"), output});
        EXPECT_EQ(run.exitCode, c.fails ? 1 : 0);
        const std::string expected = std::string(c.expected) == "new" ? picture : c.expected;
        EXPECT_EQ(readFile(file), expected);
        if (c.output == Output::HardLink) {
            EXPECT_EQ(readFile(dir.path("other.bmp")), expected);
        }
        struct stat info {};
        if (c.output == Output::SymbolicLink) {
            // lstat looks at the link itself, where stat would follow it and report the target.
            ASSERT_EQ(lstat(output.c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link itself was replaced";
        }
        // Nothing else is left behind: no new file that did not take the old one's place.
        std::vector<std::string> names;
        if (DIR* listing = opendir(dir.path("").c_str())) {
            while (const dirent* entry = readdir(listing)) {
                const std::string name = entry->d_name;
                // Collects the hidden names, leaving out the two entries each directory has for
                // itself and its parent.
                if (name[0] == '.' && name != "." && name != "..") names.push_back(name);
            }
            closedir(listing);
        }
        EXPECT_EQ(names, std::vector<std::string>());
        // The cases share one directory, so the names must be free again: symlink and link fail on
        // an existing name, and writing out.bmp through a leftover link would change its target.
        // Removing a name this case did not create just fails, and the result is ignored.
        unlink(output.c_str());
        unlink(dir.path("target.bmp").c_str());
        unlink(dir.path("other.bmp").c_str());
    }
}

TEST(ConverterTest, RefusesToOverwriteItsInput) {
    TempDir dir;
    dir.write("in.txt", "1 1 5");
    // The output is the same file spelled differently, so comparing the two paths as text would
    // not find the match.
    const RunResult run = runProgram({dir.path("in.txt"), dir.path("./in.txt")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "UNIX\nInput and output are the same file: " + dir.path("./in.txt") + "\n");
    EXPECT_EQ(readFile(dir.path("in.txt")), "1 1 5");
}

// Standard output opened on the input (1<>in.txt, >>in.txt) is refused as a named output is:
// the picture would overwrite the text or be added to it. The refusal goes to standard error,
// as every message does when the picture goes to standard output, so not into the input.
TEST(ConverterTest, RefusesToWriteThePictureOntoItsInputThroughStandardOutput) {
    // Neither set of flags truncates the file, so its text is still there when the program starts
    // and can be compared afterwards.
    for (const int flags : {O_RDWR, O_WRONLY | O_APPEND}) {
        SCOPED_TRACE(flags == O_RDWR ? "1<>" : ">>");
        TempDir dir;
        dir.write("in.txt", "1 1 5");
        ChildSetup setup;
        setup.standardOutput = dir.path("in.txt");
        setup.standardOutputFlags = flags;
        const RunResult run = runProgram({dir.path("in.txt"), "-"}, setup, "");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "UNIX\nInput and output are the same file: standard output\n");
        EXPECT_EQ(readFile(dir.path("in.txt")), "1 1 5");
    }
}
