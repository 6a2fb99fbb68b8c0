// --tiles: the pyramid's levels, the values and labels files' bytes, the folder that takes the
// target's place only when whole, and the options it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "stages/TileFolder.h"
#include "stages/TilePage.h"
#include "image/TilePyramid.h"
#include "support/NpyFiles.h"
#include "support/Pipes.h"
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

// Every count of floats from none to ten, so that each way the floats can end a group of three
// bytes comes: the script's base64 against one written a byte at a time from the bytes laid
// out least significant first. The floats' bits are all different, so that a byte out of place
// shows.
TEST(ValuesScript, EncodesEveryCountOfFloatsAsTheirBytesInOrder) {
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<float> values;
    values.reserve(10);
    for (std::uint32_t k = 0; k < 10; ++k) {
        const std::uint32_t bits = 0x01234567u * (k + 1) ^ 0xA5C3E1F0u;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    for (int count = 0; count <= 10; ++count) {
        std::vector<unsigned char> bytes;
        bytes.reserve(std::size_t(count) * 4);
        for (int k = 0; k < count; ++k) {
            std::uint32_t bits;
            std::memcpy(&bits, &values[std::size_t(k)], sizeof bits);
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(bits >> shift));
        }
        std::string expected = "heatmapValues(1,2,3," + std::to_string(count) + ",1,\"";
        for (std::size_t b = 0; b < bytes.size(); b += 3) {
            const std::size_t here = std::min<std::size_t>(3, bytes.size() - b);
            std::uint32_t group = 0;
            for (std::size_t i = 0; i < 3; ++i) group = group << 8 | (i < here ? bytes[b + i] : 0u);
            for (std::size_t i = 0; i < 4; ++i) expected += i <= here ? alphabet[(group >> (18 - 6 * i)) & 63] : '=';
        }
        expected += "\");\n";
        EXPECT_EQ(valuesScript(1, 2, 3, count, 1, values.data()), expected) << count << " floats";
    }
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

// Whether the folders hold the same files with the same bytes; says which differ.
void expectSameFolders(const std::string& expected, const std::string& actual) {
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(expected)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = std::filesystem::relative(entry.path(), expected).string();
        const bool same = readFile(entry.path().string()) == readFile(actual + "/" + relative);
        EXPECT_TRUE(same) << relative;
        ++files;
    }
    std::size_t actualFiles = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(actual)) actualFiles += entry.is_regular_file();
    EXPECT_EQ(actualFiles, files);
}

// A level of sums takes its own range in the order its picture shows its bins: -0 and 0 are
// equal, and the first that comes is the end. Here the level below the top has a bin of -0
// at its top left (cells of -0) and one of 0 near its bottom (cells of 0); every other bin is
// 6: upside down, the 0 comes first.
TEST(TilesOfSums, TakeAZeroEndInTheOrderShown) {
    TempDir dir;
    const int side = 300;
    std::string data;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const float cell = i < 2 && j < 2 ? -0.0f : (i >= 290 && i < 292 && j >= 10 && j < 12) ? 0.0f : 1.5f;
            data += littleEndianFloats({cell});
        }
    dir.write("m.npy", npyFile(npyDict("<f4", false, "(300, 300)"), data));
    struct Case {
        std::vector<std::string> options;
        const char* scales;
    };
    const Case cases[] = {{{}, "\"scales\":[[-0,6],[-0,1.5]]"},
                          {{"--origin=lower"}, "\"scales\":[[0,6],[-0,1.5]]"},
                          {{"--transpose"}, "\"scales\":[[-0,6],[-0,1.5]]"},
                          {{"--transpose", "--origin=lower"}, "\"scales\":[[0,6],[-0,1.5]]"}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--tiles", "--reduce=sum", "--force"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir.path("m.npy"), dir.path("out")});
        std::string named;
        for (const std::string& option : c.options) named += " " + option;
        SCOPED_TRACE("options:" + named);
        const RunResult run = runProgram(args);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(readFile(dir.path("out/index.html")).find(c.scales), std::string::npos);
    }
}

// Every way into the spool makes the same folder as a matrix held whole (a .npy file in
// Fortran order): counts and C-order .npy files, whose rows are known first, and a table from
// a file and from a pipe fed in small pieces, whose rows are known only at its end. The tall
// matrix needs a level more each time its rows pass 256, 512 and 1024, after its first cells
// have gone by; the wide one has tiles cut short at both edges. One worker and four.
TEST(TilesFromEveryReader, MakeTheHeldMatrixsFolder) {
    struct Shape {
        int rows, columns;
    };
    for (const Shape shape : {Shape{1300, 5}, Shape{300, 700}}) {
        SCOPED_TRACE(::testing::Message() << shape.rows << " x " << shape.columns);
        TempDir dir;
        // Quarters from -2 to 3.5, zeros among them, which text and floats hold exactly.
        const auto cell = [](int i, int j) { return static_cast<float>((i * 37 + j * 11) % 23) / 4.0f - 2.0f; };
        std::string table, fortran, rowOrder;
        char number[32];
        for (int i = 0; i < shape.rows; ++i)
            for (int j = 0; j < shape.columns; ++j) {
                std::snprintf(number, sizeof number, "%g%c", static_cast<double>(cell(i, j)), j + 1 < shape.columns ? ',' : '\n');
                table += number;
                rowOrder += littleEndianFloats({cell(i, j)});
            }
        for (int j = 0; j < shape.columns; ++j)
            for (int i = 0; i < shape.rows; ++i) fortran += littleEndianFloats({cell(i, j)});
        std::string counts = std::to_string(shape.rows) + " " + std::to_string(shape.columns) + "\n" + table;
        for (char& c : counts) c = c == ',' ? ' ' : c;
        const std::string dims = "(" + std::to_string(shape.rows) + ", " + std::to_string(shape.columns) + ")";
        dir.write("held.npy", npyFile(npyDict("<f4", true, dims), fortran));
        dir.write("rows.npy", npyFile(npyDict("<f4", false, dims), rowOrder));
        dir.write("m.csv", table);
        dir.write("m.txt", counts);
        const std::vector<std::vector<std::string>> optionSets = {
            {}, {"--reduce=sum", "--transpose"}, {"--reduce=max", "--origin=lower"}, {"--transpose", "--origin=lower"}};
        for (const std::vector<std::string>& options : optionSets) {
            std::string named;
            for (const std::string& option : options) named += " " + option;
            SCOPED_TRACE("options:" + named);
            std::vector<std::string> args = options;
            args.insert(args.begin(), "--tiles");
            const auto run = [&](std::vector<std::string> more, const std::string& input, const std::string& output,
                                 const std::string* piped) {
                std::vector<std::string> all = args;
                all.insert(all.end(), more.begin(), more.end());
                all.push_back(piped ? "-" : dir.path(input));
                all.push_back(dir.path(output));
                ChildSetup setup;
                std::unique_ptr<FedPipe> pipe;
                if (piped) {
                    pipe = std::make_unique<FedPipe>(*piped, PipeFeed::inPieces(997));
                    setup.standardInputDescriptor = pipe->descriptor();
                }
                return runProgram(all, setup, "");
            };
            const RunResult held = run({"-j", "1"}, "held.npy", "held", nullptr);
            ASSERT_EQ(held.exitCode, 0) << held.out;
            struct Way {
                const char* about;
                std::vector<std::string> options;
                const char* input;
                const std::string* piped;
            };
            const Way ways[] = {{"counts", {}, "m.txt", nullptr},        {"a .npy file", {}, "rows.npy", nullptr},
                                {"a table", {"-t"}, "m.csv", nullptr},    {"a table from a pipe", {"-t"}, "", &table},
                                {"counts from a pipe", {}, "", &counts}};
            for (const Way& way : ways) {
                for (const char* threads : {"1", "4"}) {
                    SCOPED_TRACE(::testing::Message() << way.about << " on " << threads << " threads");
                    std::vector<std::string> more = way.options;
                    more.insert(more.end(), {"-j", threads});
                    const std::string output = std::string("out-") + threads + "-" + std::to_string(&way - ways);
                    const RunResult read = run(more, way.input, output, way.piped);
                    EXPECT_EQ(read.exitCode, 0) << read.out;
                    EXPECT_EQ(read.out, held.out);
                    expectSameFolders(dir.path("held"), dir.path(output));
                }
            }
            for (const auto& entry : std::filesystem::directory_iterator(dir.path("")))
                if (entry.is_directory()) std::filesystem::remove_all(entry.path());
        }
    }
}

// Under a limit on the address space that a held 3000 x 3000 matrix (36 MB of cells, and its
// levels) does not fit in, the same cells from a pipe make their pyramid, whose files are
// those the held matrix makes without the limit: the levels are built as the cells come, none
// of which is kept. The held matrix (a .npy file in Fortran order, laid out whole before any
// level is made) runs out of memory under the limit, which shows that the limit bites.
TEST(TilesMemory, FromAPipeHoldNoMatrix) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
    TempDir dir;
    const unsigned long long step = 256ull << 10;
    unsigned long long least = 4ull << 20;
    while (least < (64ull << 20) && runConverter("1 1 5", least).exitCode != 0) least += step;
    const unsigned long long limit = least + (40ull << 20);
    const int side = 3000;
    // Eighths between -3 and 9, which text holds exactly, in a pattern that no bin repeats
    // along a row or down a column.
    const auto cell = [](int i, int j) { return static_cast<float>((i * 7 + j * 13) % 97) / 8.0f - 3.0f; };
    std::string text = std::to_string(side) + " " + std::to_string(side) + "\n";
    text.reserve(std::size_t(side) * std::size_t(side) * 6);
    char number[32];
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            std::snprintf(number, sizeof number, "%g%c", static_cast<double>(cell(i, j)), j + 1 < side ? ' ' : '\n');
            text += number;
        }
    std::string data;
    data.reserve(std::size_t(side) * std::size_t(side) * 4);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) data += littleEndianFloats({cell(i, j)});
    const std::string shape = "(" + std::to_string(side) + ", " + std::to_string(side) + ")";
    dir.write("held.npy", npyFile(npyDict("<f4", true, shape), data));
    data = std::string();

    const RunResult held = runProgram({"-j", "1", "--tiles", dir.path("held.npy"), dir.path("held")});
    ASSERT_EQ(held.exitCode, 0) << held.out;
    SCOPED_TRACE(::testing::Message() << "under " << (limit >> 20) << " MiB");
    ChildSetup setup;
    setup.addressSpaceBytes = limit;
    const RunResult heldUnderLimit =
        runProgram({"-j", "1", "--tiles", dir.path("held.npy"), dir.path("refused")}, setup, "");
    EXPECT_EQ(heldUnderLimit.exitCode, 1);
    EXPECT_NE(heldUnderLimit.out.find("Not enough memory to convert"), std::string::npos) << heldUnderLimit.out;
    EXPECT_FALSE(exists(dir.path("refused")));

    FedPipe pipe(text, PipeFeed::inPieces(1 << 16));
    setup.standardInputDescriptor = pipe.descriptor();
    const RunResult streamed = runProgram({"-j", "1", "--tiles", "-", dir.path("streamed")}, setup, "");
    EXPECT_EQ(streamed.exitCode, 0) << streamed.out;
    EXPECT_EQ(streamed.out, held.out);
    expectSameFolders(dir.path("held"), dir.path("streamed"));
}

}  // namespace
