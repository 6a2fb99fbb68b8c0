// The warnings that keep a wrong counts line from passing silently: numbers beyond the counts,
// a text that is a table, counts of no value, lines that contradict the counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Placeholders.h"
#include "support/RunConverter.h"

TEST(CountsWarnings, NumbersBeyondTheCountsAreNamed) {
    // numpy's savetxt(fmt='%d') has no counts line: its first two values become the counts.
    std::string text;
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 40; ++c) text += std::to_string(14 + (r * 40 + c) % 11) + (c < 39 ? " " : "\n");
    }
    TempDir dir;
    const RunResult run = runOnText({}, text, dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Warning: the counts in " + run.inputPath +
                           " ask for 14 x 15 values, but the text holds more; the first extra one is at line 6, "
                           "column 37\nHint: " + run.inputPath + " looks like a table; read it with -t (--table)\n");
}

// A table read in the counts mode: a name that says table is read as one; any other name keeps
// the counts mode and its messages, with a hint on standard error where the first line looks
// like a table's and something was reported; a counts file, on one line or on many, gets none.
TEST(CountsWarnings, TablesAreReadAsTablesOrHinted) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* text;
        int status;
        const char* out;   // after "UNIX\n", {in} for the input's path
        const char* err;
    };
    const Case cases[] = {
        {"m.csv", {}, "a,b\n1,2\n3,4\n", 0, "Min: 1 Max: 4\n", ""},
        {"M.TSV", {}, "1\t2\n3\t4\n", 0, "Min: 1 Max: 4\n", ""},
        {"m.csv.gz", {"--counts"}, "a;b\n", 1, "Could not read the row count from {in}\n",
         "Hint: {in} looks like a table; read it with -t (--table)\n"},
        {"m.csv", {"--counts"}, "2 1\n3 4\n", 0, "Min: 3 Max: 4\n", ""},
        {"m.txt", {}, "a,b\n1,2\n", 1, "Could not read the row count from {in}\n",
         "Hint: {in} looks like a table; read it with -t (--table)\n"},
        {"m.txt", {}, "1 2 3\n4 5 6\n", 0, "Min: 3 Max: 4\n",
         "Warning: the counts in {in} ask for 1 x 2 values, but the text holds more; the first extra one is at line 2, "
         "column 3\nHint: {in} looks like a table; read it with -t (--table)\n"},
        {"m.txt", {"-t"}, "1 2 3\n4 5 6\n", 0, "Min: 1 Max: 6\n", ""},
        {"m.txt", {}, "2 2 1 2 3 4", 0, "Min: 1 Max: 4\n", ""},
        {"m.txt", {}, "2 2\n1 2 3\n", 0, "Min: 1 Max: 3\n",
         "Warning: read 3 of 4 values from {in}; reading stopped at line 3, column 1, and the remaining cells repeat "
         "the last value read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.text);
        TempDir dir;
        dir.write(c.name, c.text);
        std::vector<std::string> args = c.options;
        args.push_back(dir.path(c.name));
        args.push_back(dir.path("out.bmp"));
        const RunResult run = runProgram(args, dir.path("out.bmp"));
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_EQ(run.out, "UNIX\n" + withInput(c.out, dir.path(c.name)));
        EXPECT_EQ(run.err, withInput(c.err, dir.path(c.name)));
    }
}

// A table whose first number is 0 reads as counts that ask for no value: a picture of nothing,
// which must not pass silently either.
TEST(CountsWarnings, CountsOfNoValueBeforeMoreNumbersSayHowToReadATable) {
    TempDir dir;
    const RunResult run = runOnText({}, "0 13 26 39\n7 20 33 46\n", dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "UNIX\nMin: 3.40282e+38 Max: -3.40282e+38\n");
    EXPECT_EQ(run.err, "Warning: the counts in " + run.inputPath +
                           " ask for 0 x 13 values, but the text holds more; the first extra one is at line 1, "
                           "column 6; -t (--table) reads it as a table\n");
    EXPECT_EQ(runOnText({}, "0 0\n", dir).err, "");
}

TEST(CountsWarnings, ALineLayoutThatContradictsTheCounts) {
    // Counts swapped: 4 x 6 for 4 lines of 6 values.
    const std::string lines = "1 2 3 4 5 6\n7 8 9 10 11 12\n13 14 15 16 17 18\n19 20 21 22 23 24\n";
    TempDir dir;
    const RunResult swapped = runOnText({}, "6 4\n" + lines, dir);
    EXPECT_EQ(swapped.exitCode, 0);
    EXPECT_EQ(swapped.err, "Warning: every line of " + swapped.inputPath +
                               " holds 6 values, which does not fit 6 x 4 values of its counts; are the counts "
                               "swapped or wrong?\n");
    // Layouts that fit the counts stay quiet: the right counts, one value a line, two rows a
    // line, everything on one line.
    for (const std::string& quiet : {"4 6\n" + lines, std::string("12 2\n") + lines, std::string("8 3\n") + lines,
                                     std::string("2 2\n1 2 3 4\n"), std::string("4 1\n1\n2\n3\n4\n")}) {
        SCOPED_TRACE(quiet);
        TempDir other;
        EXPECT_EQ(runOnText({}, quiet, other).err, "");
    }
}
