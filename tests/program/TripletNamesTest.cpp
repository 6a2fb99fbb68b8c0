// --triplets with names for coordinates, through the whole program: rows and columns named in
// the order they first come, an axis of numbers beside one of names, a number among names,
// quoted names, against the table of the same matrix (picture bytes, standard output and
// error) from a file and from a pipe, with --fit and on four threads; the names drawn by
// --labels as the same table's header and row names are; and a million distinct names, read
// under a limit on memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "heatmap/Features.h"
#include "support/Assertions.h"
#include "support/InputRuns.h"
#include "support/NamedCase.h"

namespace {

using Names = std::vector<std::string>;

struct NamesCase : NamedCase {
    std::vector<std::string> options;
    const char* triplets;
    Names rows, columns;   // in the order the picture has them
    const char* cells;     // the matrix as a table's rows, blank-separated, without labels
};

// Each matrix is small, with a missing cell (a line's NA or no line at all) and rows of more
// than one cell, so that --fit=2x2 makes bins of two rows and columns that mix them.
const NamesCase kCases[] = {
    {"RowsAndColumnsNamed", {}, "gene sample count\nTP53 s1 1\nBRCA1 s2 2\nTP53 s2 3\nEGFR s1 4\nEGFR s3 NA\n",
     {"TP53", "BRCA1", "EGFR"}, {"s1", "s2", "s3"}, "1 3 nan\nnan 2 nan\n4 nan nan\n"},
    // The numbered axis is sorted as numbers are, the named one left in its order.
    {"NamedRowsNumberedColumns", {}, "b,10,1\na,9,2\nb,9,3\nc,2.5,4\n", {"b", "a", "c"}, {"2.5", "9", "10"},
     "nan 3 1\nnan 2 nan\n4 nan nan\n"},
    // One name makes the axis one of names, the numbers before it too, in their order; 1.0 is 1.
    {"OneNameAmongNumbers", {}, "3\t1\t1\n1\t1\t2\nx\t2\t3\n2\t1\t4\n1.0\t2\t5\n", {"3", "1", "x", "2"}, {"1", "2"},
     "1 nan\n2 5\nnan 3\n4 nan\n"},
    // Quotes come off as a table's do: a delimiter inside, a doubled quote for one; a name the
    // same quoted and not is one row.
    {"QuotedNames", {}, "\"name\",\"day\",\"v\"\n\"Smith, J\",\"Mon\",1\nSmith J,\"Tue\",2\n\"a \"\"q\"\"\",Mon,3\n"
                        "\"Smith, J\",Tue,4\nSmith J,Mon,NA\n",
     {"Smith, J", "Smith J", "a \"q\""}, {"Mon", "Tue"}, "1 4\nnan 2\n3 nan\n"},
    // R's write.table: blank-separated, names quoted, blanks inside them.
    {"BlankSeparatedQuotedNames", {}, "\"New York\" \"Jan 2\" 5\n\"Paris\" \"Jan 2\" 6\n\"New York\" \"Feb 1\" 7\n"
                                      "\"Oslo\" \"Feb 1\" 8\n",
     {"New York", "Paris", "Oslo"}, {"Jan 2", "Feb 1"}, "5 7\n6 nan\nnan 8\n"},
    {"AfterASkippedColumn", {"--skip-columns=1"}, "id;row;col;v\n1;x;p;1\n2;y;q;2\n3;x;q;3\n4;z;p;-1\n",
     {"x", "y", "z"}, {"p", "q"}, "1 3\nnan 2\n-1 nan\n"},
    {"Utf8Names", {}, "caf\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac 1\nna\xc3\xafve \xe6\x9d\xb1\xe4\xba\xac 2\n"
                      "caf\xc3\xa9 \xc3\xbc 3\nx \xc3\xbc 9\n",
     {"caf\xc3\xa9", "na\xc3\xafve", "x"}, {"\xe6\x9d\xb1\xe4\xba\xac", "\xc3\xbc"}, "1 3\n2 nan\nnan 9\n"},
    // Versions and codes that start as numbers are names, and keep their order: v1.10 after v1.2.
    {"NumberLikeNames", {}, "v1.2 1.5.2 1\nv1.10 1.5.10 2\nv1.2 0x10 3\n1e 0x10 4\n", {"v1.2", "v1.10", "1e"},
     {"1.5.2", "1.5.10", "0x10"}, "1 nan 3\nnan 2 nan\nnan nan 4\n"},
};

class TripletNames : public ::testing::TestWithParam<NamesCase> {};

RunResult runTable(const TempDir& dir, const std::string& table, const std::vector<std::string>& options) {
    dir.write("table.txt", table);
    std::vector<std::string> args = options;
    args.insert(args.begin(), "--table");
    args.push_back(dir.path("table.txt"));
    args.push_back(dir.path("table.bmp"));
    return runProgram(args, dir.path("table.bmp"));
}

// The table of the case's matrix, the cells only; a header first, since a first row of
// missing values would be taken for one.
std::string tableOf(const NamesCase& c) { return std::string("header\n") + c.cells; }

// The same with the names as pandas writes them: a header over an index column.
std::string labelledTableOf(const NamesCase& c) {
    std::string table;
    for (const std::string& column : c.columns) table += "\t" + column;
    table += "\n";
    const std::string cells = c.cells;
    std::size_t at = 0;
    for (const std::string& row : c.rows) {
        const std::size_t end = cells.find('\n', at);
        std::string line = cells.substr(at, end - at);
        for (char& ch : line)
            if (ch == ' ') ch = '\t';
        table += row + "\t" + line + "\n";
        at = end + 1;
    }
    return table;
}

// The table's note that its header and first column are labels is the table's own.
std::string withoutNotes(const std::string& err) {
    std::string kept;
    for (std::size_t at = 0; at < err.size();) {
        const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
        if (err.compare(at, 6, "Note: ") != 0) kept += err.substr(at, end - at);
        at = end;
    }
    return kept;
}

void expectSameRun(const RunResult& run, const RunResult& want) {
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, want.out);
    EXPECT_EQ(run.err, withoutNotes(want.err));
    EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, want.outputBytes);
}

TEST_P(TripletNames, PaintTheTableOfTheirMatrix) {
    const NamesCase& c = GetParam();
    TempDir dir;
    const std::vector<std::vector<std::string>> extras = {{}, {"--fit=2x2"}, {"-j", "4"}, {"--transpose"}};
    for (const std::vector<std::string>& extra : extras) {
        const RunResult want = runTable(dir, tableOf(c), extra);
        ASSERT_EQ(want.exitCode, 0) << want.out;
        for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
            SCOPED_TRACE(::testing::PrintToString(extra) + ", " + givenAsText(way));
            std::vector<std::string> options = c.options;
            options.insert(options.begin(), "--triplets");
            options.insert(options.end(), extra.begin(), extra.end());
            expectSameRun(runOnBytes(dir, c.triplets, way, options, "triplets.txt"), want);
        }
    }
}

TEST_P(TripletNames, AreDrawnAsTheTablesLabels) {
    if (!kHasText) GTEST_SKIP() << "a build without text draws no labels";
    const NamesCase& c = GetParam();
    TempDir dir;
    const std::vector<std::vector<std::string>> extras = {{"--labels=all"}, {"--labels=all", "--fit=300x200"},
                                                          {"--labels=all", "--transpose", "--origin=lower"}};
    for (const std::vector<std::string>& extra : extras) {
        const RunResult want = runTable(dir, labelledTableOf(c), extra);
        ASSERT_EQ(want.exitCode, 0) << want.out;
        for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
            SCOPED_TRACE(::testing::PrintToString(extra) + ", " + givenAsText(way) + "; the table:\n" +
                         labelledTableOf(c));
            std::vector<std::string> options = c.options;
            options.insert(options.begin(), "--triplets");
            options.insert(options.end(), extra.begin(), extra.end());
            expectSameRun(runOnBytes(dir, c.triplets, way, options, "triplets.txt"), want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TripletNames, ::testing::ValuesIn(kCases), CaseName());

TEST(TripletNames, LongerThanACoordinateIsRefused) {
    // 800 bytes is a name; 801 is no coordinate anyone writes, and is refused as a bad field is.
    TempDir dir;
    const std::string longest(800, 'n');
    const RunResult longestRun = runOnBytes(dir, longest + " c 1\n", GivenAs::File, {"--triplets"}, "t.txt");
    EXPECT_EQ(longestRun.exitCode, 0) << longestRun.out;
    const RunResult tooLong = runOnBytes(dir, "a c 1\n" + longest + "n c 1\n", GivenAs::Pipe, {"--triplets"}, "t.txt");
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_EQ(withInputName(tooLong.out, tooLong),
              "UNIX\nNot a row coordinate at line 2, column 1 of {in}: '" + std::string(40, 'n') + "...'\n");
}

// A million distinct row names, in the order of their numbers, paint what the same lines with
// the numbers for names do, with --fit, under a limit on the address space 128 MiB above what
// a tiny run takes: the names need most of it (each its bytes and some 50 more, the line 12,
// and the sort of the entries), and the numbers somewhat more than all of it.
TEST(TripletNames, AMillionDistinctOnesUnderAMemoryLimit) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
    const unsigned long long step = 256ull << 10;
    unsigned long long least = 4ull << 20;
    while (least < (64ull << 20) && runConverter("1 1 5", least).exitCode != 0) least += step;
    constexpr int kNames = 1000000;
    std::string named, numbered;
    named.reserve(std::size_t(kNames) * 20);
    numbered.reserve(std::size_t(kNames) * 20);
    for (int k = 0; k < kNames; ++k) {
        const std::string rest = std::to_string(k % 3) + " " + std::to_string(k % 7) + "\n";
        named += "r" + std::to_string(k) + " c" + rest;
        numbered += std::to_string(k) + " " + rest;
    }
    TempDir dir;
    dir.write("named.txt", named);
    dir.write("numbered.txt", numbered);
    ChildSetup setup;
    setup.addressSpaceBytes = least + (128ull << 20);
    const auto run = [&](const char* input, const ChildSetup& limits) {
        return runProgram({"-j", "1", "--triplets", "--fit=100x100", dir.path(input), dir.path("out.bmp")}, limits,
                          dir.path("out.bmp"));
    };
    const RunResult names = run("named.txt", setup);
    const RunResult numbers = run("numbered.txt", ChildSetup{});
    EXPECT_EQ(names.exitCode, 0) << names.out;
    EXPECT_EQ(names.out, numbers.out);
    EXPECT_EQ(names.err, numbers.err);
    EXPECT_PRED_FORMAT2(sameBytes, names.outputBytes, numbers.outputBytes);
}

}  // namespace
