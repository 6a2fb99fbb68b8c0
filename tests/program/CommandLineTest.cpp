// The program's options and its two input modes as a user meets them: the help, bad options,
// tables shaped as people write them, standard input and output, the colour options' lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/Assertions.h"
#include "support/Files.h"
#include "support/NamedCase.h"
#include "support/Placeholders.h"
#include "support/RunConverter.h"

namespace {

// What follows the line that refuses a command line.
const std::string kUsageLines = "Usage: heatmap <infile.txt> <outfile.bmp>\nTry 'heatmap --help' for more information.\n";

}  // namespace

// Runs the program once for each of --help, -h and --version. The first run's output is kept in
// `help`, so the short form and the stored fixture are both compared with the same bytes, and a
// change of wording must be made in the fixture too.
TEST(CommandLineTest, HelpAndVersionGoToStandardOutput) {
    const RunResult help = runProgram({"--help"}, "", "heatmap");
    EXPECT_EQ(help.exitCode, 0);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix: 0
    // when the text opens with the usage line, npos otherwise.
    EXPECT_EQ(help.out.rfind("Usage: heatmap <infile.txt> <outfile.bmp>\n", 0), 0u) << help.out;
    for (const char* option : {"--table", "--delimiter", "--skip-rows", "--skip-columns", "--decimal-comma", "--version",
                               "--fit", "--reduce", "--origin", "--transpose"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(runProgram({"-h"}).out, help.out);
    // The help is made from the option table: the same bytes as when it was written out whole.
    EXPECT_EQ(help.out, readFile(std::string(HEATMAP_FIXTURES) + "/help.txt"));
    // Only the prefix is pinned, so a new version number does not break the test.
    const RunResult version = runProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("heatmap ", 0), 0u);
}

// One refused command line. The name initialises the NamedCase base, which is why it comes first
// in each row.
struct BadOptionCase : NamedCase {
    // The word "b" alone stands for the output and is replaced by a path in the test's own
    // directory; "a" is passed as it is, and the test never creates it. An argument that must stay
    // the single letter b cannot be used in a row.
    std::vector<std::string> args;
    // The message alone: the test adds the UNIX line before it and the usage lines after it.
    const char* line;
};

// The message repeats the option as it was typed, so -j and --threads have rows of their own. Some
// values sit just past a limit: 4097 threads where 4096 is the most, and 2147483648, which is 2^31
// and one more than a 32-bit int holds. 1e-50 and 2e-50 differ as doubles, but both lie below the
// smallest positive float, about 1.4e-45, and so become 0 and leave the scale without any width.
const BadOptionCase kBadOptions[] = {
    {"Unknown", {"--colour", "a", "b"}, "Unknown option --colour"},
    {"UnknownWithValue", {"--colour=red", "a", "b"}, "Unknown option --colour"},
    {"UnknownShort", {"-x", "a", "b"}, "Unknown option -x"},
    {"MissingValue", {"a", "b", "--delimiter"}, "Option --delimiter needs a value"},
    {"MissingShortValue", {"-t", "a", "b", "-d"}, "Option -d needs a value"},
    {"BadDelimiter", {"-t", "--delimiter=x", "a", "b"}, "Bad value for --delimiter: x (one of , ; | tab)"},
    {"BadCount", {"-t", "--skip-rows", "two", "a", "b"}, "Bad value for --skip-rows: two (a whole number)"},
    {"NegativeCount", {"-t", "--skip-columns=-1", "a", "b"}, "Bad value for --skip-columns: -1 (a whole number)"},
    {"TableOptionWithoutTable", {"--skip-rows=1", "a", "b"}, "Option --skip-rows is for tables: give --table too"},
    {"DecimalCommaWithComma", {"-t", "-d", ",", "--decimal-comma", "a", "b"},
     "Option --decimal-comma needs a delimiter other than the comma"},
    {"ClipOfHalf", {"--clip=50", "a", "b"}, "Bad value for --clip: 50 (a percentage, 0 <= P < 50)"},
    {"ClipNegative", {"--clip=-1", "a", "b"}, "Bad value for --clip: -1 (a percentage, 0 <= P < 50)"},
    {"ScaleOfZero", {"--scale=0", "a", "b"}, "Bad value for --scale: 0 (a whole number, 1 to 65535)"},
    {"MinAboveMax", {"--min=2", "--max=1", "a", "b"}, "The scale's low end (--min) must be below its high end (--max)"},
    {"EndsOfOneFloat", {"--min=1e-50", "--max=2e-50", "a", "b"},
     "The scale's low end (--min) must be below its high end (--max): 1e-50 and 2e-50 are both 0 as floats"},
    {"MinNotANumber", {"--min=low", "a", "b"}, "Bad value for --min: low (a finite number)"},
    {"MaxInfinite", {"--max=inf", "a", "b"}, "Bad value for --max: inf (a finite number)"},
    {"UnknownMap", {"-c", "jet", "a", "b"},
     "Bad value for -c: jet (one of hot, gray, viridis, magma, inferno, plasma, cividis, coolwarm)"},
    {"ColourNotHex", {"--missing-color=grey", "a", "b"}, "Bad value for --missing-color: grey (a colour in hex, RRGGBB)"},
    {"LogWithMinAtZero", {"--log", "--min=0", "a", "b"}, "With --log, --min, --max and --center must be above zero"},
    {"ThreadsZero", {"-j", "0", "a", "b"}, "Bad value for -j: 0 (a whole number, 1 to 4096)"},
    {"ThreadsNegative", {"-j", "-1", "a", "b"}, "Bad value for -j: -1 (a whole number, 1 to 4096)"},
    {"ThreadsBeyondTheMost", {"-j", "4097", "a", "b"}, "Bad value for -j: 4097 (a whole number, 1 to 4096)"},
    {"ThreadsNotANumber", {"-j", "abc", "a", "b"}, "Bad value for -j: abc (a whole number, 1 to 4096)"},
    {"ThreadsEmpty", {"-j", "", "a", "b"}, "Bad value for -j:  (a whole number, 1 to 4096)"},
    {"ThreadsLongZero", {"--threads=0", "a", "b"}, "Bad value for --threads: 0 (a whole number, 1 to 4096)"},
    {"ThreadsLongEmpty", {"a", "b", "--threads="}, "Bad value for --threads:  (a whole number, 1 to 4096)"},
    {"ThreadsWithAUnit", {"-j4x", "a", "b"}, "Bad value for -j: 4x (a whole number, 1 to 4096)"},
    {"FitOfNoWidth", {"--fit=0x10", "a", "b"}, "Bad value for --fit: 0x10 (WIDTHxHEIGHT, each at least 1)"},
    {"FitOfOneNumber", {"--fit=100", "a", "b"}, "Bad value for --fit: 100 (WIDTHxHEIGHT, each at least 1)"},
    {"FitWithoutHeight", {"--fit=100x", "a", "b"}, "Bad value for --fit: 100x (WIDTHxHEIGHT, each at least 1)"},
    {"FitBeyondInt", {"--fit=2147483648x1", "a", "b"}, "Bad value for --fit: 2147483648x1 (WIDTHxHEIGHT, each at least 1)"},
    {"FitWithScale", {"--fit=10x10", "--scale=2", "a", "b"}, "Option --scale does not go with --fit, which sizes the picture itself"},
    {"ReduceByMedian", {"--fit=10x10", "--reduce=median", "a", "b"}, "Bad value for --reduce: median (mean, max, min or sum)"},
    {"ReduceWithoutFit", {"--reduce=max", "a", "b"}, "Option --reduce is for --fit: give --fit too"},
    {"OriginLeft", {"--origin=left", "a", "b"}, "Bad value for --origin: left (upper or lower)"},
};

// Carries no state of its own. Two tables are run through it, this one and the nearly right
// options below, so a change to the test body applies to both.
class BadOptions : public ::testing::TestWithParam<BadOptionCase> {};

// Expects the whole of standard output, not a part of it: a second message or a missing usage line
// fails the case as surely as a wrong word.
TEST_P(BadOptions, AreOneLineThenTheUsageAndNoFileIsTouched) {
    TempDir dir;
    // A copy, because the parameter is const and the output's name is filled in below.
    std::vector<std::string> args = GetParam().args;
    // Whole arguments are compared, so a value joined to its option, as in --delimiter=x, is left
    // alone. The path put in is the one handed to runProgram, so the check for an output looks
    // where the program would have written.
    for (std::string& arg : args)
        if (arg == "b") arg = dir.path("b");
    const RunResult run = runProgram(args, dir.path("b"), "heatmap");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, std::string("UNIX\n") + GetParam().line + "\n" + kUsageLines);
    EXPECT_FALSE(run.outputExists);
}

// gtest puts the prefix before the suite's name. The second table needs a different prefix, as two
// instantiations of one suite may not share one.
INSTANTIATE_TEST_SUITE_P(CommandLine, BadOptions, ::testing::ValuesIn(kBadOptions), CaseName());

// Options a user gets nearly right: a misspelt name, a value for an option without one, a long
// option with one dash (which getopt reads as letters). The line names what was meant.
const BadOptionCase kNearlyRightOptions[] = {
    {"Misspelt", {"--colorbr", "a", "b"}, "Unknown option --colorbr; did you mean --colorbar?"},
    {"MisspeltWithValue", {"--colourmap=gray", "a", "b"}, "Unknown option --colourmap; did you mean --colormap?"},
    {"Abbreviated", {"--col", "a", "b"},
     "Unknown option --col; did you mean --colormap, --colorbar, --colorbar-label or --column-labels?"},
    {"FarFromAny", {"--zebra", "a", "b"}, "Unknown option --zebra"},
    {"ValueForNone", {"--colorbar=yes", "a", "b"}, "Option --colorbar takes no value"},
    {"ValueForAbbreviated", {"--transp=1", "a", "b"}, "Option --transpose takes no value"},
    {"OneDashReadAsLetters", {"-colorbar", "a", "b"},
     "Bad value for -c: olorbar (one of hot, gray, viridis, magma, inferno, plasma, cividis, coolwarm); "
     "did you mean --colorbar?"},
    {"OneDashUnknownLetter", {"-log", "a", "b"}, "Unknown option -l; did you mean --log?"},
    {"OneDashWithValue", {"a", "b", "-scale=2"}, "Bad value for -s: cale=2 (a whole number, 1 to 65535); did you mean --scale=2?"},
    {"OneDashNoLongName", {"-xyz", "a", "b"}, "Unknown option -x"},
};

INSTANTIATE_TEST_SUITE_P(NearlyRight, BadOptions, ::testing::ValuesIn(kNearlyRightOptions), CaseName());

// An output named as a format heatmap does not write would get BMP bytes under that name:
// refused before any file is touched, in any case; --format writes under any name, and other
// names keep the BMP they always had.
TEST(CommandLineTest, AnOutputNamedAsAnotherFormatIsRefused) {
    // The format is the word expected in the message, not the ending: jpg and JPEG both give
    // "JPEG". Rows with a null format pin the ways round the refusal: --format=bmp, an ending that
    // is not a known format, and out.jpg.bmp, where the last ending counts.
    const struct {
        const char* name;
        const char* format;   // null: converted, as a BMP
        std::vector<std::string> options;
    } kCases[] = {
        {"out.jpg", "JPEG", {}},   {"OUT.JPEG", "JPEG", {}}, {"out.gif", "GIF", {}},
        {"out.Tif", "TIFF", {}},   {"out.tiff", "TIFF", {}}, {"out.webp", "WebP", {}},
        {"out.jpg", nullptr, {"--format=bmp"}},              {"out.webp", nullptr, {"-f", "bmp"}},
        {"out.dat", nullptr, {}},  {"out.jpg.bmp", nullptr, {}},
    };
    for (const auto& c : kCases) {
        // Names the first option as well, since out.jpg and out.webp each appear twice and differ
        // only in their options.
        SCOPED_TRACE(::testing::Message() << c.name << (c.options.empty() ? "" : " " + c.options[0]));
        TempDir dir;
        // Read as counts, not as a table: 1 row and 2 columns, then the values 3 and 4. That is
        // why the range below starts at 3.
        dir.write("in.txt", "1 2\n3 4\n");
        std::vector<std::string> args = c.options;
        args.push_back(dir.path("in.txt"));
        args.push_back(dir.path(c.name));
        const RunResult run = runProgram(args, dir.path(c.name), "heatmap");
        if (!c.format) {
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out, "UNIX\nMin: 3 Max: 4\n");
            // The first two bytes of a BMP file. The content is checked apart from the name, since
            // out.jpg with --format=bmp must hold BMP bytes.
            EXPECT_EQ(run.outputBytes.substr(0, 2), "BM");
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        // The message quotes the path as given, and the usage lines follow as they do for a bad
        // option.
        EXPECT_EQ(run.out, "UNIX\nThe output " + dir.path(c.name) + " is named as a " + c.format +
                               " file; heatmap writes BMP and PNG files (--format=bmp or --format=png writes either "
                               "under any name)\n" + kUsageLines);
        EXPECT_FALSE(run.outputExists);
    }
}

TEST(CommandLineTest, OptionsMayFollowTheFilesAndDoubleDashEndsThem) {
    TempDir dir;
    dir.write("-t", "1 2\n3 4\n");   // a file named like an option
    const RunResult after = runProgram({"--", dir.path("-t"), dir.path("out.bmp")}, dir.path("out.bmp"));
    EXPECT_EQ(after.out, "UNIX\nMin: 3 Max: 4\n");   // the counts mode: a 1 x 2 matrix
    // The same file with --table after both names. As a table all four numbers are values, so the
    // minimum is 1 instead of 3, which shows that the trailing option was read as an option.
    const RunResult table = runProgram({dir.path("-t"), dir.path("out.bmp"), "--table"}, dir.path("out.bmp"));
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_EQ(table.out, "UNIX\nMin: 1 Max: 4\n");
}

// One run on a table's text. A successful row expects the range in `out`, and a failing one the
// line that says why; what concerns missing cells is expected in `err`.
struct TableRunCase : NamedCase {
    std::vector<std::string> options;
    std::string text;
    int exitCode;
    const char* out;   // {in} stands for the input's name
    // {in} is replaced here too; an empty string means that nothing may be written to standard
    // error.
    const char* err;
};

// No row names a delimiter, so each text also tests how it is found: with --decimal-comma,
// "1,5;2,5" is the two fields 1.5 and 2.5. In MissingCells the empty field, NA and nan make 3 of
// 6. In the labelled CSV, --skip-columns=1 drops id, r1 and r2, and the line a,b is taken as a
// header. In NotANumber, column 3 is the character where '4 kg' begins in "3,4 kg", while field 2
// is its place among the fields.
const TableRunCase kTableRuns[] = {
    {"NumpyDefault", {"-t"}, "1.000000000000000000e+00 2.000000000000000000e+00\n3.0e+00 4.0e+00\n", 0,
     "UNIX\nMin: 1 Max: 4\n", ""},
    {"NumpyHeader", {"-t"}, "# 2 2\n1 2\n3 4\n", 0, "UNIX\nMin: 1 Max: 4\n", ""},
    {"CsvWithHeaderLabelsAndCrLf", {"--table", "--skip-columns=1"}, "id,a,b\r\nr1,1,2\r\nr2,3,4\r\n", 0,
     "UNIX\nMin: 1 Max: 4\n", ""},
    {"SemicolonsDecimalCommas", {"-t", "--decimal-comma"}, "1,5;2,5\n-3,25;4\n", 0, "UNIX\nMin: -3.25 Max: 4\n", ""},
    {"Tabs", {"-t"}, "1\t2\n3\t4\n", 0, "UNIX\nMin: 1 Max: 4\n", ""},
    {"MissingCells", {"-t"}, "1,,3\nNA,5,nan\n", 0, "UNIX\nMin: 1 Max: 5\n", "3 of 6 cells are missing values\n"},
    {"OneMissingCell", {"-t"}, "1 2\n3 N/A\n", 0, "UNIX\nMin: 1 Max: 3\n", "1 of 4 cells is a missing value\n"},
    {"Infinities", {"-t"}, "1 inf\n-Infinity 2\n", 0, "UNIX\nMin: -Infinity Max: Infinity\n", ""},
    {"RaggedRow", {"-t"}, "1 2 3\n4 5\n", 1, "UNIX\nLine 2 of {in} has 2 fields where the first row has 3\n", ""},
    {"NotANumber", {"-t"}, "1,2\n3,4 kg\n", 1, "UNIX\nNot a value at line 2, field 2, column 3 of {in}: '4 kg'\n", ""},
    {"OnlyAHeader", {"-t"}, "x,y\n", 1, "UNIX\nNo data rows in {in}\n", ""},
    {"EmptyFile", {"-t"}, "", 1, "UNIX\nNo data rows in {in}\n", ""},
};

class TableRuns : public ::testing::TestWithParam<TableRunCase> {};

TEST_P(TableRuns, PrintTheRangeOrOneLineThatSaysWhy) {
    const TableRunCase& c = GetParam();
    TempDir dir;
    const RunResult run = runOnText(c.options, c.text, dir);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // The input lies in a temporary directory whose path is known only after the run, so the
    // placeholder is filled in from the result.
    EXPECT_EQ(run.out, withInput(c.out, run.inputPath));
    EXPECT_EQ(run.err, withInput(c.err, run.inputPath));
    // A failed run must leave no picture bytes behind, not even a header.
    if (c.exitCode != 0) {
        EXPECT_EQ(run.outputBytes, "");
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, TableRuns, ::testing::ValuesIn(kTableRuns), CaseName());

TEST(CommandLineTest, MissingCellsAreGreyAndLeftOutOfTheRange) {
    TempDir dir;
    const RunResult run = runOnText({"--table"}, "0,,1\n", dir);
    ASSERT_EQ(run.exitCode, 0);
    // 54 bytes of headers, then one row of 3 cells at 3 bytes each, 9 in all, padded to 12 because
    // a BMP row is a multiple of 4 bytes. It is an ASSERT so that the substr below never starts
    // past the end, which would throw.
    ASSERT_EQ(run.outputBytes.size(), 54u + 12);
    // One row: entry 0, grey, white, blue green red each.
    EXPECT_EQ(run.outputBytes.substr(54, 9), std::string("\x00\x00\x02\x80\x80\x80\xFF\xFF\xFF", 9));
}

// The two texts hold the same values; only the counts form has the line "2 3" before them. Each
// run has its own directory, so neither can read or overwrite the other's files.
TEST(CommandLineTest, TableAndCountsGiveTheSamePicture) {
    TempDir counts, table;
    const RunResult a = runOnText({}, "2 3\n1 2 3\n4 5 6\n", counts);
    const RunResult b = runOnText({"-t"}, "1 2 3\n4 5 6\n", table);
    EXPECT_EQ(a.out, b.out);
    EXPECT_PRED_FORMAT2(sameBytes, a.outputBytes, b.outputBytes);
}

TEST(CommandLineTest, DashIsStandardInputAndStandardOutput) {
    const std::string text = "2 2\n1 2\n3 4\n";
    TempDir dir;
    // Must come first: it leaves in.txt in the directory, which the later runs take as their
    // standard input, and gives the report and the picture they are compared with.
    const RunResult file = runOnText({}, text, dir);
    ChildSetup setup;
    setup.standardInput = dir.path("in.txt");
    setup.standardOutput = dir.path("picture.bmp");
    // With both names a dash the picture goes to standard output, here redirected to picture.bmp,
    // so no output path is given to be read back.
    const RunResult piped = runProgram({"-", "-"}, setup, "");
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out, "");   // standard output holds the picture alone
    // The lines a file run prints on standard output move to standard error, word for word, so
    // that they do not mix with the picture.
    EXPECT_EQ(piped.err, file.out);
    EXPECT_PRED_FORMAT2(sameBytes, readFile(dir.path("picture.bmp")), file.outputBytes);

    // Standard output is still redirected to picture.bmp, so nothing is captured in `out`. This
    // run can overwrite that file, so the comparison above has to come before it.
    const RunResult fromInput = runProgram({"-", dir.path("out2.bmp")}, setup, dir.path("out2.bmp"));
    EXPECT_EQ(fromInput.out, "");
    // With the redirection gone, standard output is captured again: when only the input is a dash,
    // the report stays there as in a file run.
    setup.standardOutput.clear();
    const RunResult named = runProgram({"-", dir.path("out3.bmp")}, setup, dir.path("out3.bmp"));
    EXPECT_EQ(named.out, file.out);
    EXPECT_PRED_FORMAT2(sameBytes, named.outputBytes, file.outputBytes);
    // Ends at once, so the very first number is missing. The message says "standard input" where a
    // file's path would be.
    setup.standardInput = "/dev/null";
    const RunResult empty = runProgram({"-", dir.path("out4.bmp")}, setup, dir.path("out4.bmp"));
    EXPECT_EQ(empty.out, "UNIX\nCould not read the row count from standard input\n");
}

// One run of the scale options. There is no exit code here: the test derives it from the wording
// of `out`.
struct ScaleLineCase : NamedCase {
    std::vector<std::string> options;
    std::string text;
    const char* out;
    const char* err;
};

// The Scale line appears only where the ends differ from the data's range, so --min=1 --max=3 on 1
// to 3 prints none. --clip=25 on 1 2 3 4 100 gives 2 to 4, out of reach of the 100. --center=0 on
// -1 to 2 takes the farther end, 2, to both sides. 1e39 is more than a float holds and becomes
// infinity. --min=5 meets a high end of 3 that comes from the data, so it can be refused only
// after reading, and without the usage lines.
const ScaleLineCase kScaleLines[] = {
    {"BothEnds", {"--min=0", "--max=10"}, "1 3 1 2 3", "UNIX\nMin: 1 Max: 3\nScale: 0 10\n", ""},
    {"OneEnd", {"--max=1e6"}, "1 3 1 2 3", "UNIX\nMin: 1 Max: 3\nScale: 1 1e+06\n", ""},
    {"EndsEqualToTheRange", {"--min=1", "--max=3"}, "1 3 1 2 3", "UNIX\nMin: 1 Max: 3\n", ""},
    {"Clip", {"--clip=25"}, "1 5 1 2 3 4 100", "UNIX\nMin: 1 Max: 100\nScale: 2 4\n", ""},
    {"ClipOfZero", {"--clip=0"}, "1 3 1 2 3", "UNIX\nMin: 1 Max: 3\n", ""},
    {"ClipLeavesInfinitiesOut", {"--clip=0"}, "1 4 -1e39 1 2 1e39", "UNIX\nMin: -Infinity Max: Infinity\nScale: 1 2\n", ""},
    {"Center", {"--center=0"}, "1 3 -1 2 0.5", "UNIX\nMin: -1 Max: 2\nScale: -2 2\n", ""},
    {"LogOfPositives", {"--log"}, "1 3 1 10 100", "UNIX\nMin: 1 Max: 100\n", ""},
    {"LogDropsNotPositive", {"--log"}, "1 4 -5 0 10 100", "UNIX\nMin: -5 Max: 100\nScale: 10 100\n",
     "2 values not above zero are painted as missing on a logarithmic scale\n"},
    {"LogWithEnds", {"--log", "--min=0.1", "--max=1000"}, "1 2 1 10", "UNIX\nMin: 1 Max: 10\nScale: 0.1 1000\n", ""},
    {"LogOfNothingPositive", {"--log"}, "1 2 -1 0", "UNIX\nMin: -1 Max: 0\nNo value of {in} is above zero, as a logarithmic scale needs\n",
     "2 values not above zero are painted as missing on a logarithmic scale\n"},
    {"OneEndPastTheOther", {"--min=5"}, "1 3 1 2 3", "UNIX\nMin: 1 Max: 3\nThe scale's low end 5 is not below its high end 3 for {in}\n", ""},
};

class ScaleLines : public ::testing::TestWithParam<ScaleLineCase> {};

TEST_P(ScaleLines, SayWhatTheColoursMean) {
    const ScaleLineCase& c = GetParam();
    TempDir dir;
    const RunResult run = runOnText(c.options, c.text, dir);
    EXPECT_EQ(run.out, withInput(c.out, run.inputPath));
    // Compared as it stands, without filling in {in}, so the expected standard error of a row
    // cannot name the input.
    EXPECT_EQ(run.err, c.err);
    // Success means that the range was printed and neither of the two refusals followed it; both
    // refusals come after a Min line, so that line alone proves nothing. A new row that fails with
    // other words needs its words added here.
    EXPECT_EQ(run.exitCode, std::string(c.out).find("Min: ") != std::string::npos &&
                                    std::string(c.out).find("No value") == std::string::npos &&
                                    std::string(c.out).find("not below") == std::string::npos
                                ? 0
                                : 1);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ScaleLines, ::testing::ValuesIn(kScaleLines), CaseName());

TEST(ColourOptions, EndsAndPixelsByHand) {
    // Values -1, 0, 0.5, 2 on the scale 0 to 1: below it entry 0, 0.5 at 127, above it 255.
    TempDir dir;
    // Four cells of 3 bytes make exactly 12, so the row has no padding and all of it can be
    // compared. 0.5 lands at 127 because 0.5 x 255 = 127.5 loses its fraction.
    const RunResult run = runOnText({"--min=0", "--max=1"}, "1 4 -1 0 0.5 2", dir);
    ASSERT_EQ(run.outputBytes.size(), 54u + 12);
    // hot entries 0, 0, 127 and 255, blue green red: (2,0,0) (2,0,0) (255,84,0) (255,255,255).
    EXPECT_EQ(run.outputBytes.substr(54), std::string("\x00\x00\x02\x00\x00\x02\x00\x54\xFF\xFF\xFF\xFF", 12));
    const RunResult gray = runOnText({"-c", "gray", "--reverse", "--scale=2"}, "1 2 0 1", dir);
    // 2 x 4 pixels: the 0 white, the 1 black under --reverse, each cell two by two.
    ASSERT_EQ(gray.outputBytes.size(), 54u + 2 * 12);
    // One row of 4 pixels, 12 bytes and no padding. Both rows are equal, so the bottom-up order of
    // a BMP does not matter here.
    const std::string row("\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00", 12);
    EXPECT_EQ(gray.outputBytes.substr(54), row + row);
}

TEST(ColourOptions, EnlargedPicturesAreCheckedBeforeAnyAllocation) {
    TempDir dir;
    // The text gives the counts and no values at all: the size must be refused before the values
    // are read, or the message would be about a missing value. Each side would be 40000 x 40000 =
    // 1.6e9 pixels, which a 32-bit int still holds, but the area is far beyond the 32-bit file
    // size of a BMP.
    const RunResult run = runOnText({"--scale=40000"}, "40000 40000", dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "UNIX\nA picture of 40000 rows and 40000 columns from " + run.inputPath +
                           " at 40000 x 40000 pixels a cell is too large for a BMP file\n");
}

// Ends symmetric about a centre near the largest float pass the floats' reach: they are cut,
// still symmetric, to the most a float holds, instead of becoming infinities that paint every
// cell with one colour.
TEST(ColourOptions, CentredEndsStayWithinTheFloats) {
    struct Case {
        std::vector<std::string> options;
        const char* text;
        // Without line ends; the test puts one on each side.
        const char* scaleLine;
        std::string pixels;   // blue, green, red of each cell, then the row's padding
    };
    // In the first case -3e38 lies 4e38 from the centre 1e38, and 5e38 is no float. The reach is
    // cut to 3.40282e38 - 1e38 = 2.40282e38, which puts the low end at -1.40282e38. The 0 is then
    // 0.2919 of the way up, entry 74 or 4A, and 3e38 is 0.9162 of it, entry 233 or E9. On the
    // logarithmic scale the symmetry is one of ratios: 3.40281e38 is 3.40281e8 times the centre
    // 1e30, and 1e30 divided by the same factor is 2.93875e21.
    const Case cases[] = {
        {{"-c", "gray", "--center=1e38"}, "1 3 -3e38 0 3e38", "Scale: -1.40282e+38 3.40282e+38",
         std::string("\x00\x00\x00\x4A\x4A\x4A\xE9\xE9\xE9\x00\x00\x00", 12)},
        {{"-c", "gray", "--log", "--center=1e30"}, "1 3 1e-40 1 3e38", "Scale: 2.93875e+21 3.40281e+38",
         std::string("\x00\x00\x00\x00\x00\x00\xFE\xFE\xFE\x00\x00\x00", 12)},   // 3e38 just below the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        TempDir dir;
        const RunResult run = runOnText(c.options, c.text, dir);
        EXPECT_EQ(run.exitCode, 0);
        // With a line end on both sides only a whole line matches, so further digits after the
        // expected ones would fail.
        EXPECT_NE(run.out.find(std::string("\n") + c.scaleLine + "\n"), std::string::npos) << run.out;
        ASSERT_EQ(run.outputBytes.size(), 54u + 12);
        EXPECT_EQ(run.outputBytes.substr(54), c.pixels);
    }
}

#if defined(HEATMAP_PNG) && HEATMAP_PNG
TEST(PngOutput, FailsAsTheBmpDoes) {
    TempDir dir;
    dir.write("in.txt", "2 2 1 2 3 4");
    const std::string input = dir.path("in.txt");
    struct Case { std::string output; const char* message; };
    // /dev/full opens, but every write to it fails for want of space, so the range is printed
    // before the error. The other two fail on opening, before any range: dir.path("") is the
    // directory itself, and missing/ was never made.
    const Case cases[] = {
        {"/dev/full", "UNIX\nMin: 1 Max: 4\nCould not write /dev/full\n"},
        {dir.path(""), "UNIX\nCould not open the output {out}: Is a directory\n"},
        {dir.path("missing/out.png"), "UNIX\nCould not open the output {out}: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // No output path is passed for reading back, since none of these runs leaves a picture.
        const RunResult bmp = runProgram({input, c.output});
        const RunResult png = runProgram({"--format=png", input, c.output});
        EXPECT_EQ(png.exitCode, 1);
        // The text is pinned first, then the two runs are compared with each other, so a change to
        // one alone shows up as a difference.
        EXPECT_EQ(png.out, substituted(c.message, "{out}", c.output));
        EXPECT_EQ(png.out, bmp.out);
    }
}

TEST(PngOutput, HasNoEmptyPicturesAndIsAskedForByName) {
    TempDir dir;
    // 0 rows and 5 columns, complete without any values. PNG does not allow a width or height of
    // zero, so this is refused by a message of its own.
    const RunResult empty = runOnText({"--format=png"}, "0 5", dir);
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.out, "UNIX\nA picture of 0 rows and 5 columns from " + empty.inputPath +
                             " cannot be a PNG file, which has no empty pictures\n");
    // A name ending in .png, in any case, gets PNG bytes without --format; --format says
    // otherwise under any name.
    dir.write("in.txt", "1 1 5");
    // `magic` is the start the output must have, and it shows which format was really written.
    struct Case {
        std::vector<std::string> options;
        const char* name;
        const char* magic;
    };
    // The pairs set the option against the name: -f png wins over out.bmp, and --format=bmp over
    // out.png. Without an option the last ending decides, so out.png.bmp is a BMP.
    const Case cases[] = {
        {{}, "out.png", "\x89PNG\r\n\x1A\n"},
        {{}, "out.PNG", "\x89PNG\r\n\x1A\n"},
        {{"-f", "png"}, "out.png", "\x89PNG\r\n\x1A\n"},
        {{"-f", "png"}, "out.bmp", "\x89PNG\r\n\x1A\n"},
        {{"--format=bmp"}, "out.png", "BM"},
        {{}, "out.png.bmp", "BM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.options;
        args.push_back(dir.path("in.txt"));
        args.push_back(dir.path(c.name));
        const RunResult run = runProgram(args, dir.path(c.name));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        // Neither magic contains a zero byte, so strlen gives its full length: 8 for PNG and 2 for
        // BMP.
        EXPECT_EQ(run.outputBytes.substr(0, std::strlen(c.magic)), c.magic);
    }
}
#endif
