// Tables as the tools that people use write them: pandas' header over its index, R's quoted
// row names, a delimiter at the end of every line, a first row of missing values (numpy), a
// tab-separated row whose first field is empty. Each is read as its writer meant, with a note
// where something is left out, and the same from a file, from a pipe fed a byte at a time and
// on four threads with tiny blocks.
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

struct LabelCase : NamedCase {
    std::vector<std::string> options;
    std::string text;
    const char* out;   // after "UNIX\n"
    const char* err;   // {in} for the input's name
    std::string sameAs;   // a plain table of the values meant, whose picture this one must be; "" for none
};

const char kIndexNote[] =
    "Note: the first line of {in} is a header over a column of row labels (its first field is empty): both are "
    "left out; --keep-labels reads them as data\n";
const char kRowNamesNote[] = "Note: the first column of {in} holds quoted row names: it is left out; "
                             "--keep-labels reads it as data\n";

const char kNumbersNote[] =
    "Note: the first line of {in} is a header of rising whole numbers (column numbers or years) over rows that are "
    "not: it is left out; --keep-labels reads it as data\n";

const LabelCase kLabelCases[] = {
    {"PandasToCsv", {}, ",0,1,2\n0,0.5,1.5,2.5\n1,3.5,4.5,5.5\n", "Min: 0.5 Max: 5.5\n", kIndexNote,
     "0.5 1.5 2.5\n3.5 4.5 5.5\n"},
    {"PandasToCsvWithNamedRows", {}, ",a,b\nr1,1,2\nr2,3,4\n", "Min: 1 Max: 4\n", kIndexNote, "1 2\n3 4\n"},
    // Its header's first field is empty too: a header over the row names.
    {"RWriteCsv", {}, "\"\",\"V1\",\"V2\"\n\"1\",0.5,0.25\n\"2\",1,2\n", "Min: 0.25 Max: 2\n", kIndexNote,
     "0.5 0.25\n1 2\n"},
    {"RWriteTable", {}, "\"V1\" \"V2\"\n\"1\" 0.5 0.25\n\"2\" 1 2\n", "Min: 0.25 Max: 2\n", kRowNamesNote,
     "0.5 0.25\n1 2\n"},
    {"LabelsKept", {"--keep-labels"}, ",0,1\n0,5,6\n", "Min: 0 Max: 6\n", "1 of 6 cells is a missing value\n", ""},
    {"LabelsSkippedByHand", {"--skip-columns=1"}, "\"\",\"V1\"\n\"1\",7\n\"2\",8\n", "Min: 7 Max: 8\n", "", "7\n8\n"},
    {"QuotedNumbersEverywhere", {}, "\"1\",\"2\"\n\"3\",\"4\"\n", "Min: 1 Max: 4\n", "", "1 2\n3 4\n"},
    {"EmptyFieldsAtTheEndsAreCells", {}, ",1,\n2,,3\n", "Min: 1 Max: 3\n", "3 of 6 cells are missing values\n", ""},
    {"TrailingDelimiter", {}, "1,2,3,\n4,5,6,\n", "Min: 1 Max: 6\n",
     "Note: every row of {in} ends with its delimiter, after which no field is read\n", "1 2 3\n4 5 6\n"},
    {"TrailingDelimiterUnderAHeader", {}, "x;y;\n1;2;\n3;4;\n", "Min: 1 Max: 4\n",
     "Note: every row of {in} ends with its delimiter, after which no field is read\n", "1 2\n3 4\n"},
    {"FirstRowOfMissingValues", {}, "nan nan nan\n1 2 3\n4 nan 6\n", "Min: 1 Max: 6\n",
     "4 of 9 cells are missing values\n", ""},
    {"TabFirstFieldEmpty", {"-d", "tab"}, "\t1\t2\n\t3\t4\n", "Min: 1 Max: 4\n", "2 of 6 cells are missing values\n",
     ""},
    {"TabFirstFieldEmptyFound", {}, "\t1\t2\n\t3\t4\n", "Min: 1 Max: 4\n", "2 of 6 cells are missing values\n", ""},
    {"CommaFirstFieldEmpty", {}, ",1,2\n,3,4\n", "Min: 1 Max: 4\n", "2 of 6 cells are missing values\n", ""},
    // pandas' DataFrame(a).to_csv(index=False) numbers the columns 0..C-1; others count from 1,
    // and a header of years only rises.
    {"PandasColumnNumbers", {}, "0,1,2\n0.5,1.5,0.25\n3.5,4.5,5.5\n", "Min: 0.25 Max: 5.5\n", kNumbersNote,
     "0.5 1.5 0.25\n3.5 4.5 5.5\n"},
    {"ColumnNumbersFromOne", {}, "1,2\n0.5,3\n7,2\n", "Min: 0.5 Max: 7\n", kNumbersNote, "0.5 3\n7 2\n"},
    {"Years", {}, "2019 2020 2021\n5 3 1\n2 7 4\n", "Min: 1 Max: 7\n", kNumbersNote, "5 3 1\n2 7 4\n"},
    {"ColumnNumbersOverASkippedIndex", {"--skip-columns=1"}, ",0,1,2\nr0,5,3,1\nr1,2,7,4\n", "Min: 1 Max: 7\n",
     kNumbersNote, "5 3 1\n2 7 4\n"},
    {"ColumnNumbersKept", {"--keep-labels"}, "0,1,2\n5,3,1\n", "Min: 0 Max: 5\n", "", ""},
    // Rows that rise as the first line does, and two fields over whole numbers, are data.
    {"RisingRowsKeepTheFirst", {}, "0,1,2\n3,4,5\n", "Min: 0 Max: 5\n", "", ""},
    {"TwoRisingFieldsAreData", {}, "2,7\n5,3\n", "Min: 2 Max: 7\n", "", ""},
    {"TwoColumnNumbersOverWholeNumbersAreData", {}, "0,1\n5,3\n", "Min: 0 Max: 5\n", "", ""},
    {"IndentedBlanks", {}, "\t1 2\n  3 4\n", "Min: 1 Max: 4\n", "", "1 2\n3 4\n"},
};

class Labels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Labels, AreLeftOutAsTheirWriterMeant) {
    const LabelCase& c = GetParam();
    TempDir dir;
    dir.write("in.txt", c.text);
    std::vector<std::string> file = c.options;
    file.insert(file.end(), {"-t", "-j", "1", dir.path("in.txt"), dir.path("out.bmp")});
    const RunResult run = runProgram(file, dir.path("out.bmp"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, std::string("UNIX\n") + c.out);
    EXPECT_EQ(run.err, withInput(c.err, dir.path("in.txt")));
    if (!c.sameAs.empty()) {
        dir.write("plain.txt", c.sameAs);
        const RunResult plain = runProgram({"-t", dir.path("plain.txt"), dir.path("plain.bmp")}, dir.path("plain.bmp"));
        EXPECT_EQ(run.outputBytes, plain.outputBytes);
    }
    // From a pipe a byte at a time, and on four threads through tiny blocks: the same run.
    std::mt19937_64 random(7);
    for (const bool threads : {false, true}) {
        SCOPED_TRACE(threads ? "four threads, tiny blocks" : "a pipe fed a byte at a time");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-t", "-j", threads ? "4" : "1", threads ? dir.path("in.txt") : "-", dir.path("out.bmp")});
        InProcessSetup setup;
        setup.directory = dir.path("");
        if (!threads) {
            setup.standardInput = &c.text;
            setup.feed = PipeFeed::inPieces(1);
        }
        const InProcessRun other = runInProcess(args, threads ? tinyReadBlocks(random) : ReadBlocks{}, setup);
        EXPECT_EQ(other.status, 0);
        EXPECT_EQ(other.out, run.out);
        EXPECT_EQ(other.err, withInput(c.err, threads ? dir.path("in.txt") : "standard input"));
        EXPECT_EQ(other.picture, run.outputBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, Labels, ::testing::ValuesIn(kLabelCases), CaseName());

// A bad field is quoted as the file holds it: its decimal comma as a comma, though the reader
// made it a point; a byte that would print raw (a NUL, a byte of no UTF-8 character) escaped;
// UTF-8 characters as they are.
TEST(Tables, QuoteABadFieldAsWrittenAndPrintable) {
    struct Case {
        std::vector<std::string> options;
        std::string text;
        const char* field;
    };
    const Case cases[] = {
        {{"--decimal-comma"}, "1;2\n3;4,5kg\n", "'4,5kg'"},
        {{}, std::string("1;2\n3;4\0x\n", 9), "'4\\x00x'"},
        {{}, "1;2\n3;4\x93x\n", "'4\\x93x'"},
        {{}, "1;2\n3;4\xC2\xB0" "C\n", "'4\xC2\xB0" "C'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TempDir dir;
        dir.write("in.txt", c.text);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-t", dir.path("in.txt"), dir.path("out.bmp")});
        const RunResult run = runProgram(args, dir.path("out.bmp"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "UNIX\nNot a value at line 2, field 2, column 3 of " + dir.path("in.txt") + ": " + c.field + "\n");
    }
}

}  // namespace
