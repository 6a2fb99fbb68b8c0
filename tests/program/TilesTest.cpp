// --tiles: the pyramid's levels, the values and labels files' bytes, the folder that takes the
// target's place only when whole, and the options it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "stages/TileFolder.h"
#include "stages/TilePage.h"
#include "image/TilePyramid.h"
#include "support/RunConverter.h"

namespace {

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

TEST(TilePyramid, HalvesTheLongerSideUntilOneTileHoldsIt) {
    struct Case {
        std::uint64_t rows, columns;
        int levels;
        std::uint64_t rowsAtZero, columnsAtZero;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1},         {256, 256, 1, 256, 256}, {257, 3, 2, 129, 2},
        {512, 100, 2, 256, 50},  {513, 1, 3, 129, 1},     {8000, 8000, 6, 250, 250},
        {3, 40000, 9, 1, 157},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns);
        const TilePyramid pyramid(c.rows, c.columns);
        EXPECT_EQ(pyramid.levels(), c.levels);
        EXPECT_EQ(pyramid.rowsAt(0), c.rowsAtZero);
        EXPECT_EQ(pyramid.columnsAt(0), c.columnsAtZero);
        EXPECT_LE(std::max(pyramid.rowsAt(0), pyramid.columnsAt(0)), 256u);
        EXPECT_EQ(pyramid.rowsAt(pyramid.top()), c.rows);
        EXPECT_EQ(pyramid.side(pyramid.top()), 1u);
    }
}

TEST(ValuesScript, HoldsTheFloatsLittleEndianInBase64) {
    // 1.0f is 00 00 80 3f, -2.0f 00 00 00 c0, NaN 00 00 c0 7f: ten bytes and two of padding.
    const float values[3] = {1.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
    EXPECT_EQ(valuesScript(4, 2, 7, 3, 1, values), "heatmapValues(4,2,7,3,1,\"AACAPwAAAMAAAMB/\");\n");
    EXPECT_EQ(valuesScript(0, 0, 0, 1, 1, values), "heatmapValues(0,0,0,1,1,\"AACAPw==\");\n");
}

TEST(TilePage, KeepsTheTitleFromEndingItsScript) {
    TilePageFacts facts;
    facts.title = "a</script><b>\"";
    const std::string page = tilePage(facts);
    EXPECT_EQ(page.find("a</script>"), std::string::npos);
    EXPECT_NE(page.find("<title>a&lt;/script&gt;&lt;b&gt;&quot;</title>"), std::string::npos);
    EXPECT_NE(page.find("\"title\":\"a\\u003c/script\\u003e\\u003cb\\u003e\\\"\""), std::string::npos);
}

// A name is the input's bytes: whatever they hold, it must stay one JSON string, in a script
// that no "</script>" ends and no line separator cuts, and be UTF-8 a browser reads as written.
TEST(LabelsScript, KeepsEveryNameAString) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* json;
    };
    const Case cases[] = {
        {"plain", "alpha", "\"alpha\""},
        {"empty", "", "\"\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"script end", "</script><!--&", "\"\\u003c/script\\u003e\\u003c!--\\u0026\""},
        {"controls", std::string("t\tn\nnul", 7) + '\0', "\"t\\u0009n\\u000anul\\u0000\""},
        {"UTF-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "\"a\\u2028b\\u2029\""},
        {"stray bytes", "\xff\x80x", "\"\\ufffd\\ufffdx\""},
        {"overlong slash", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"surrogate", "\xed\xa0\x80", "\"\\ufffd\""},
        {"cut at the end", "a\xe2\x80", "\"a\\ufffd\""},
        {"cut by ASCII", "\xe2\x80x", "\"\\ufffdx\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AxisLabels labels;
        labels.columns = {c.bytes};
        EXPECT_EQ(labelsScript(labels), std::string("heatmapLabels(null,[") + c.json + "]);\n");
    }
}

TEST(TilePage, NamesItsLabelsFileOnlyForANamedMatrix) {
    TilePageFacts facts;
    EXPECT_NE(tilePage(facts).find(",\"labels\":null}"), std::string::npos);
    facts.labels.rows = {"a"};
    EXPECT_NE(tilePage(facts).find(",\"labels\":\"labels.js\"}"), std::string::npos);
}

// A table with a header and row names, hostile ones among them: the names as read, row names
// first, whatever --transpose and --origin do (the page turns them with the picture); a matrix
// without names gets no labels file.
TEST(Tiles, WriteTheMatrixsNamesForThePage) {
    TempDir dir;
    dir.write("named.csv",
              ",\"say \"\"hi\"\"\",</script><script>alert(1)</script>,back\\slash\n"
              "line\xe2\x80\xa8sep,1,2,3\n"
              "bad\xff,4,5,6\n");
    dir.write("plain.csv", "1,2,3\n4,5,6\n");
    const std::string named = "heatmapLabels([\"line\\u2028sep\",\"bad\\ufffd\"],[\"say \\\"hi\\\"\","
                              "\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\",\"back\\\\slash\"]);\n";
    struct Case {
        const char* name;
        const char* input;
        std::vector<std::string> options;
        std::string labels;   // empty: no labels file
    };
    const Case cases[] = {
        {"named", "named.csv", {}, named},
        {"named, transposed from below", "named.csv", {"--transpose", "--origin=lower"}, named},
        {"plain", "plain.csv", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.path(std::string(c.input) + (c.options.empty() ? "" : "-turned") + "-tiles");
        std::vector<std::string> args = {"--tiles"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.path(c.input));
        args.push_back(out);
        const RunResult run = runProgram(args);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const std::string page = readFile(out + "/index.html");
        if (c.labels.empty()) {
            EXPECT_FALSE(exists(out + "/labels.js"));
            EXPECT_NE(page.find(",\"labels\":null}"), std::string::npos);
        } else {
            EXPECT_EQ(readFile(out + "/labels.js"), c.labels);
            EXPECT_NE(page.find(",\"labels\":\"labels.js\"}"), std::string::npos);
        }
        EXPECT_EQ(page.find("alert"), std::string::npos);   // names go in their own file only
    }
}

TEST(TileFolder, TakesTheTargetsPlaceOnlyWhenCommitted) {
    TempDir dir;
    const std::string target = dir.path("pyramid");
    {
        TileFolder folder(target);
        ASSERT_TRUE(folder.isOpen());
        ASSERT_TRUE(folder.makeFolder("tiles/0/0"));
        ASSERT_TRUE(folder.writeFile("tiles/0/0/0.png", "x"));
    }   // gone without commit(): nothing is left, beside the target or in its place
    EXPECT_FALSE(exists(target));
    {
        TileFolder folder(target);
        ASSERT_TRUE(folder.writeFile("a", "new"));
        ASSERT_TRUE(folder.commit(false));
    }
    EXPECT_EQ(readFile(target + "/a"), "new");
    {
        TileFolder folder(target);
        ASSERT_TRUE(folder.writeFile("b", "newer"));
        EXPECT_FALSE(folder.commit(false));   // the old pyramid is kept without --force
        EXPECT_EQ(readFile(target + "/a"), "new");
        ASSERT_TRUE(folder.commit(true));
    }
    EXPECT_FALSE(exists(target + "/a"));
    EXPECT_EQ(readFile(target + "/b"), "newer");
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> options;
    const char* message;
};

class TilesRefuse : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TilesRefuse, OptionsOfOnePictureFile) {
    TempDir dir;
    dir.write("m.txt", "2 2 1 2 3 4");
    std::vector<std::string> args = GetParam().options;
    args.push_back(dir.path("m.txt"));
    args.push_back(dir.path("out"));
    const RunResult run = runProgram(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find(GetParam().message), std::string::npos) << run.out;
    EXPECT_FALSE(exists(dir.path("out")));
}

const RefusedCase kRefused[] = {
    {"Fit", {"--tiles", "--fit=10x10"}, "Option --fit does not go with --tiles"},
    {"Colorbar", {"--tiles", "--colorbar"}, "Option --colorbar does not go with --tiles"},
    {"Scale", {"--tiles", "--scale=2"}, "Option --scale does not go with --tiles"},
    {"ForceAlone", {"--force"}, "Option --force is for --tiles: give --tiles too"},
};
INSTANTIATE_TEST_SUITE_P(Tiles, TilesRefuse, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tiles, KeepAFullFolderUnlessForced) {
    TempDir dir;
    dir.write("m.txt", "2 2 1 2 3 4");
    ASSERT_EQ(::mkdir(dir.path("out").c_str(), 0777), 0);
    dir.write("out/keep.txt", "mine");
    const RunResult refused = runProgram({"--tiles", dir.path("m.txt"), dir.path("out")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("is not empty; --force replaces what it holds"), std::string::npos) << refused.out;
    EXPECT_EQ(readFile(dir.path("out/keep.txt")), "mine");
    const RunResult forced = runProgram({"--tiles", "--force", dir.path("m.txt"), dir.path("out")});
    EXPECT_EQ(forced.exitCode, 0) << forced.out;
    EXPECT_FALSE(exists(dir.path("out/keep.txt")));
    EXPECT_TRUE(exists(dir.path("out/index.html")));
    EXPECT_TRUE(exists(dir.path("out/tiles/0/0/0.png")));
    EXPECT_TRUE(exists(dir.path("out/values/0/0/0.js")));
    EXPECT_TRUE(exists(dir.path("out/leaflet/LICENSE")));
}

TEST(Tiles, ThatCannotBeWrittenLeaveNothing) {
    TempDir dir;
    dir.write("m.txt", "2 2 1 2 3 4");
    dir.write("file", "");   // a folder cannot be made inside a file, even by root
    const RunResult run = runProgram({"--tiles", dir.path("m.txt"), dir.path("file/out")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("Could not write the tiles into"), std::string::npos) << run.out;
    EXPECT_EQ(readFile(dir.path("file")), "");
}

}  // namespace
