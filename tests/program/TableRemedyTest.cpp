// A table's field that is no value is named by its line, its field and its character; where an
// option would read the rest (a first column of names, a first line that is a title, decimal
// commas), the line names it, and given that option the same text converts. The same from a
// file, from a pipe fed a byte at a time and on four threads with tiny blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/InProcess.h"
#include "support/NamedCase.h"
#include "support/Pipes.h"
#include "support/Placeholders.h"
#include "support/RunConverter.h"
#include "support/ThreadCases.h"

namespace {

struct RemedyCase : NamedCase {
    std::vector<std::string> options;
    std::string text;
    const char* line;                 // after "UNIX\n"; {in} for the input's name
    std::vector<std::string> remedy;  // the options the line names, added to options; none for none
};

const RemedyCase kCases[] = {
    {"NamedPandasIndex", {}, "idx,a,b\nr0,1,2\nr1,3,4\n",
     "Not a value at line 2, field 1, column 1 of {in}: 'r0'; --skip-columns=1 leaves the first column out",
     {"--skip-columns=1"}},
    // pivot().to_csv(): the columns' name over the index's, on a line of its own.
    {"PandasPivot", {}, "col,a,b\nidx,,\nr0,1,2\nr1,3,4\n",
     "Not a value at line 2, field 1, column 1 of {in}: 'idx'; --skip-columns=1 leaves the first column out",
     {"--skip-columns=1"}},
    {"DateColumn", {}, "date,x,y\n2020-01-01,1.5,2\n2020-01-02,3,4\n",
     "Not a value at line 2, field 1, column 1 of {in}: '2020-01-01'; --skip-columns=1 leaves the first column out",
     {"--skip-columns=1"}},
    {"NamesAfterSkippedColumns", {"--skip-columns=1"}, "id,name,a\n1,r0,5\n2,r1,6\n",
     "Not a value at line 2, field 2, column 3 of {in}: 'r0'; --skip-columns=2 leaves the first columns out",
     {"--skip-columns=2"}},
    {"DecimalComma", {}, "a;b\n1,0;2\n3;4\n",
     "Not a value at line 2, field 1, column 1 of {in}: '1,0'; --decimal-comma reads 1,0 as 1.0", {"--decimal-comma"}},
    {"DecimalCommaLater", {}, "1;2;3\n4;-0,25;6\n",
     "Not a value at line 2, field 2, column 3 of {in}: '-0,25'; --decimal-comma reads -0,25 as -0.25",
     {"--decimal-comma"}},
    {"TitleLine", {}, "Sample 3 of 10\n1 2\n3 4\n",
     "Not a value at line 1, field 1, column 1 of {in}: 'Sample'; --skip-rows=1 leaves the first line out",
     {"--skip-rows=1"}},
    {"TitleAfterAComment", {}, "# run 4\nSample 3 of 10\n1 2\n3 4\n",
     "Not a value at line 2, field 1, column 1 of {in}: 'Sample'; --skip-rows=2 leaves the first lines out",
     {"--skip-rows=2"}},
    // No option reads these: a bad field later in its line, or one of two in a line.
    {"LaterField", {}, "1;2;3\n4;5;x\n", "Not a value at line 2, field 3, column 5 of {in}: 'x'", {}},
    {"TwoBadFields", {}, "1,2\nr0,x\n", "Not a value at line 2, field 1, column 1 of {in}: 'r0'", {}},
    {"TitleOverATitle", {}, "Sample 3 of 10\nmore 2 x\n1 2\n",
     "Not a value at line 1, field 1, column 1 of {in}: 'Sample'", {}},
};

class Remedies : public ::testing::TestWithParam<RemedyCase> {};

TEST_P(Remedies, AreNamedWhereTheyRead) {
    const RemedyCase& c = GetParam();
    TempDir dir;
    dir.write("in.txt", c.text);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-t", "-j", "1", dir.path("in.txt"), dir.path("out.bmp")});
    const RunResult run = runProgram(args, dir.path("out.bmp"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "UNIX\n" + withInput(c.line, dir.path("in.txt")) + "\n");
    std::mt19937_64 random(7);
    for (const bool threads : {false, true}) {
        SCOPED_TRACE(threads ? "four threads, tiny blocks" : "a pipe fed a byte at a time");
        std::vector<std::string> other = c.options;
        other.insert(other.end(), {"-t", "-j", threads ? "4" : "1", threads ? dir.path("in.txt") : "-", dir.path("out.bmp")});
        InProcessSetup setup;
        setup.directory = dir.path("");
        if (!threads) {
            setup.standardInput = &c.text;
            setup.feed = PipeFeed::inPieces(1);
        }
        const InProcessRun again = runInProcess(other, threads ? tinyReadBlocks(random) : ReadBlocks{}, setup);
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.out, "UNIX\n" + withInput(c.line, threads ? dir.path("in.txt") : "standard input") + "\n");
    }
    if (c.remedy.empty()) return;
    // The option named reads the text.
    std::vector<std::string> mended = c.options;
    mended.insert(mended.end(), c.remedy.begin(), c.remedy.end());
    mended.insert(mended.end(), {"-t", dir.path("in.txt"), dir.path("out.bmp")});
    const RunResult read = runProgram(mended, dir.path("out.bmp"));
    EXPECT_EQ(read.exitCode, 0) << read.out;
}

INSTANTIATE_TEST_SUITE_P(Tables, Remedies, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
