// gzip and zstd input through the whole program: the compressed form of every kind of input
// (counts, table, .npy, Matrix Market, triplets), in one member or frame and in several, from
// a file and from a pipe, against the plain input, with windows as long as zstd --long writes;
// damaged and cut short, one line naming the cause and the output left as it was; and what
// ends a damaged run the same on every thread count, where a read-ahead could meet the damage
// before the one thread meets a bad value.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/Assertions.h"
#include "support/Compressed.h"
#include "support/InProcess.h"
#include "support/InputRuns.h"
#include "support/NamedCase.h"
#include "support/NpyFiles.h"

#if defined(HEATMAP_GZIP) && HEATMAP_GZIP && defined(HEATMAP_ZSTD) && HEATMAP_ZSTD

namespace {

std::string randomValues(std::mt19937_64& random, int rows, int columns, const char* separator) {
    std::string text;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            char value[32];
            std::snprintf(value, sizeof value, "%.7g", static_cast<double>(random() % 2000001) / 1000.0 - 1000.0);
            text += (j > 0 ? separator : "") + std::string(value);
        }
        text += "\n";
    }
    return text;
}

struct Input {
    const char* name;
    std::string bytes;
    std::vector<std::string> options;
    const char* fileName;
};

std::vector<Input> inputs() {
    std::mt19937_64 random(8);
    std::string large = "700 700\n" + randomValues(random, 700, 700, " ");   // 4 MB: blocks on the workers
    std::string floats;
    for (int k = 0; k < 1000 * 1000; ++k) floats += littleEndianFloats({static_cast<float>(k % 997) - 498.5f});
    return {
        {"counts", "2 3\n1 2 3\n4 5 6\n", {}, "m.txt"},
        {"large counts", large, {"-j", "4"}, "m.txt"},
        {"table by its name", "a,b,c\n1,,3\n4,5,NA\n" + randomValues(random, 50, 3, ","), {}, "m.csv.gz"},
        {"table with decimal commas", "1,5;2,25\n3;4,5\n", {"--decimal-comma", "-t"}, "m.txt"},
        {"table with a byte-order mark", "\xEF\xBB\xBF" "1 2\r\n3 4\r\n", {"-t"}, "m.txt"},
        {"npy", npyFile(npyDict("<f4", false, "(2, 3)"), littleEndianFloats({1, 2, 3, 4, 5, 6})), {}, "m.npy"},
        {"large npy", npyFile(npyDict("<f4", true, "(1000, 1000)"), floats), {"-j", "3"}, "m.npy"},
        {"matrix market", "%%MatrixMarket matrix coordinate real symmetric\n3 3 2\n2 1 4\n3 3 -1\n", {}, "m.mtx"},
        {"triplets", "row,col,value\n10,2,1\n9,2,2\n10,1,3\n", {"--triplets"}, "m.txt"},
        // Decompressed into a temporary file first, and read from there as a table file is.
        {"table into bins", large.substr(large.find('\n') + 1), {"-t", "-j", "4", "--fit=70x50", "--reduce=sum"}, "m.txt"},
        {"npy into bins", npyFile(npyDict("<f4", false, "(1000, 1000)"), floats), {"-j", "3", "--fit=40x40"}, "m.npy"},
    };
}

// The text compressed in each way the program reads: one member or frame, or several.
struct Compression {
    const char* name;
    std::string (*compress)(const std::string&);
};

std::string halves(const std::string& text, std::string (*compress)(const std::string&, int)) {
    return compress(text.substr(0, text.size() / 2), 1) + compress(text.substr(text.size() / 2), 9);
}

const Compression kCompressions[] = {
    {"gzip", [](const std::string& text) { return gzipped(text); }},
    {"two gzip members", [](const std::string& text) { return halves(text, [](const std::string& half, int level) {
         return gzipped(half, level);
     }); }},
    {"gzip with every header field", [](const std::string& text) { return gzipped(text, 6, true); }},
    {"zstd", [](const std::string& text) { return zstdCompressed(text); }},
    {"skippable and two zstd frames",
     [](const std::string& text) { return zstdSkippable(5) + halves(text, zstdCompressed) + zstdSkippable(0); }},
    // Beyond libzstd's own limit of 128 MiB, as large matrices are compressed.
    {"zstd with a window of 2 GiB", [](const std::string& text) { return zstdWithWindow(zstdCompressed(text), 31); }},
    {"zstd frames with windows of 256 MiB and 1 GiB", [](const std::string& text) {
         return zstdWithWindow(zstdCompressed(text.substr(0, text.size() / 2)), 28) +
                zstdWithWindow(zstdCompressed(text.substr(text.size() / 2)), 30);
     }},
};

}  // namespace

TEST(CompressedInput, OfEveryKindGivesThePlainInputsPicture) {
    for (const Input& input : inputs()) {
        TempDir dir;
        const RunResult plain = runOnBytes(dir, input.bytes, GivenAs::File, input.options, input.fileName);
        ASSERT_EQ(plain.exitCode, 0) << input.name << ": " << plain.out;
        for (const Compression& compression : kCompressions) {
            const std::string compressed = compression.compress(input.bytes);
            for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
                SCOPED_TRACE(::testing::Message() << input.name << ", " << compression.name << ", " << givenAsText(way));
                // From a pipe there is no name to make it a table.
                std::vector<std::string> options = input.options;
                if (way == GivenAs::Pipe && std::string(input.fileName) == "m.csv.gz") options.push_back("-t");
                const RunResult run = runOnBytes(dir, compressed, way, options, input.fileName);
                EXPECT_EQ(run.exitCode, 0);
                EXPECT_EQ(withInputName(run.out, run), withInputName(plain.out, plain));
                EXPECT_EQ(withInputName(run.err, run), withInputName(plain.err, plain));
                EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, plain.outputBytes);
            }
        }
    }
}

namespace {

const std::string kText = "2 3\n1 2 3\n4 5 6\n";

// The bytes with the one at offset (counted from the end when negative) changed.
std::string flipped(std::string bytes, long offset) {
    bytes[static_cast<std::size_t>(offset < 0 ? static_cast<long>(bytes.size()) + offset : offset)] ^= 0x55;
    return bytes;
}

struct Damage : NamedCase {
    std::string bytes;
    const char* line;   // after UNIX; {in} is the input
};

// A member's CRC and its length have a reason each in zlib's words, one between them in ISA-L's.
#if defined(HEATMAP_ISAL) && HEATMAP_ISAL
const char* const kBadCheck = "Could not read {in}: damaged gzip data (incorrect data or length check)";
const char* const kBadLength = kBadCheck;
#else
const char* const kBadCheck = "Could not read {in}: damaged gzip data (incorrect data check)";
const char* const kBadLength = "Could not read {in}: damaged gzip data (incorrect length check)";
#endif

std::vector<Damage> damages() {
    const std::string gz = gzipped(kText), zst = zstdCompressed(kText);
    return {
        {"GzipCutShort", gz.substr(0, gz.size() - 6), "Could not read {in}: the gzip data is cut short"},
        {"GzipCutInItsHeader", gz.substr(0, 5), "Could not read {in}: the gzip data is cut short"},
        {"GzipCheck", flipped(gz, -8), kBadCheck},
        {"GzipLength", flipped(gz, -2), kBadLength},
        {"GzipHeader", flipped(gz, 2), "Could not read {in}: damaged gzip data (unknown compression method)"},
        {"GzipReservedFlag", flipped(gz, 3) /* 0x55: a reserved bit among others */,
         "Could not read {in}: damaged gzip data (unknown header flags set)"},
        {"GzipBytesAfter", gz + "trailing", "Could not read {in}: other bytes follow its gzip data"},
        {"ZstdCutShort", zst.substr(0, zst.size() - 3), "Could not read {in}: the zstd data is cut short"},
        {"ZstdCutInItsMagic", zst.substr(0, 4), "Could not read {in}: the zstd data is cut short"},
        {"ZstdChecksum", flipped(zst, -1), "Could not read {in}: damaged zstd data (Restored data doesn't match checksum)"},
        {"ZstdBytesAfter", zst + "trailing", "Could not read {in}: damaged zstd data (Unknown frame descriptor)"},
        {"ZstdWindowBeyondWhatIsRead", zstdSkippable(3) + zstdWithWindow(zst, 32),
         "Could not read {in}: the zstd data needs a window of 4096 MiB, more than the 2048 MiB heatmap reads: a long "
         "window, not damage"},
        {"NotTextInside", gzipped("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"),
         "{in} is not text: its gzip data starts with the bytes 89 50 4e 47"},
        {"NotTextInsideZstd", zstdCompressed(std::string("\0\0\0\1", 4)),
         "{in} is not text: its zstd data starts with the bytes 00 00 00 01"},
        // Damage after the last value needed fails the run too: the stream is read to its end.
        {"DamageAfterTheValues", gzipped("1 1 5\n" + std::string(300000, ' ') + "\n").substr(0, 300),
         "Could not read {in}: the gzip data is cut short"},
    };
}

}  // namespace

class DamagedInput : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedInput, IsOneLineNamingTheCauseAndLeavesTheOutput) {
    for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
        SCOPED_TRACE(givenAsText(way));
        TempDir dir;
        const RunResult run = runOnBytes(dir, GetParam().bytes, way, {}, "m.gz", std::string("the picture before"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(withInputName(run.out, run), std::string("UNIX\n") + GetParam().line + "\n");
        EXPECT_EQ(run.outputBytes, "the picture before");
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedInput, ::testing::ValuesIn(damages()), CaseName());

// A long window needs its memory: where the process may not have it, the line says so, with
// the window's size, rather than call the data damaged. The frame of a short window converts
// under the same limit.
TEST(CompressedInput, LongWindowWithoutTheMemoryForItIsNamed) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
    TempDir dir;
    const std::string frame = zstdCompressed(kText);
    struct Window {
        std::string bytes;
        const char* out;
    };
    const Window windows[] = {
        {zstdWithWindow(frame, 20), "UNIX\nMin: 1 Max: 6\n"},
        {zstdWithWindow(frame, 31),
         "UNIX\nCould not read {in}: the zstd data needs a window of 2048 MiB (zstd --long=31), and there is not "
         "enough memory for it: a long window, not damage\n"},
    };
    for (const Window& window : windows) {
        dir.write("m.zst", window.bytes);
        ChildSetup setup;
        setup.addressSpaceBytes = std::uint64_t(1) << 30;
        const RunResult run = runProgram({"-j", "1", dir.path("m.zst"), dir.path("out.bmp")}, setup, dir.path("out.bmp"));
        EXPECT_EQ(substituted(run.out, dir.path("m.zst"), "{in}"), window.out);
    }
}

// The workers' reader of a decompressed stream reads ahead of the one thread, by up to a few
// blocks: where the stream is cut short within that reach after a bad value or a ragged row,
// the run must still end with what one thread meets first, whatever the threads and blocks.
TEST(DamagedInput, EndsTheSameOnEveryThreadCount) {
    std::mt19937_64 random(77);
    // The stop far past the first bytes read to tell what the input is (kFirstBytes, but 64
    // KiB of a decompressed stream), which one thread reads before any worker starts.
    const std::string values = randomValues(random, 2000, 40, ",");
    const std::size_t lineEnd = values.find('\n', 300000) + 1;
    struct Text {
        const char* name;
        std::string text;
        std::size_t stop;   // where one thread stops: the damage comes a little after
        std::vector<std::string> options;
    };
    const Text texts[] = {
        {"a table's bad value, then damage", values.substr(0, lineEnd) + "1,x\n" + values, lineEnd, {"-t"}},
        {"a table's ragged row, then damage", values.substr(0, lineEnd) + "1,2\n" + values, lineEnd, {"-t"}},
        {"a bad value in the counts, then damage", "2000 40\n" + values.substr(0, lineEnd) + "x\n" + values, lineEnd, {}},
        {"damage in the counts' values", "2000 40\n" + values, lineEnd, {}},
        {"damage in the table's rows", values, lineEnd, {"-t"}},
    };
    TempDir dir;
    for (const Text& text : texts) {
        for (const bool zstd : {false, true}) {
            const auto compress = [zstd](const std::string& bytes) { return zstd ? zstdCompressed(bytes) : gzipped(bytes); };
            // The compressed length of the text up to a few kilobytes past the stop is about
            // where those bytes end in the compressed whole: cut there.
            std::string bytes = compress(text.text);
            bytes.resize(compress(text.text.substr(0, text.stop + 3000)).size());
            dir.write("m.gz", bytes);
            InProcessSetup setup;
            setup.directory = dir.path("");
            const auto arguments = [&](const char* threads, const std::string& from) {
                std::vector<std::string> words = text.options;
                words.insert(words.end(), {"-j", threads, from, dir.path("out.bmp")});
                return words;
            };
            const InProcessRun one = runInProcess(arguments("1", dir.path("m.gz")), ReadBlocks{}, setup);
            EXPECT_EQ(one.status, 1) << text.name;
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE(::testing::Message() << text.name << (zstd ? ", zstd" : ", gzip") << ", round " << round
                                                  << ": " << one.out);
                ReadBlocks tiny;
                tiny.values = tiny.rows = BlockSizes{std::size_t(1) << (9 + round), 4096};
                const InProcessRun many = runInProcess(arguments("4", dir.path("m.gz")), tiny, setup);
                EXPECT_EQ(many.status, one.status);
                EXPECT_EQ(many.out, one.out);
                EXPECT_EQ(many.err, one.err);
                InProcessSetup piped = setup;
                piped.standardInput = &bytes;
                piped.feed = PipeFeed::inPieces(4096);
                const InProcessRun fromPipe = runInProcess(arguments("4", "-"), tiny, piped);
                EXPECT_EQ(fromPipe.status, one.status);
                EXPECT_EQ(substituted(fromPipe.out, "standard input", dir.path("m.gz")), one.out);
            }
        }
    }
}

#else

TEST(CompressedInput, NeedsZlibAndLibzstd) { GTEST_SKIP() << "a build without zlib or libzstd"; }

#endif
