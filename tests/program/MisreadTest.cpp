// Inputs that are easy to misread, through the whole program: a damaged compressed stream,
// named as damage however its bytes arrive; what the hint after a counts message says an
// input is (empty, JSON, binary, a table); a zip archive that is no .npz; and a table's
// options on an input that is no table, refused rather than ignored.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/Compressed.h"
#include "support/InputRuns.h"
#include "support/NamedCase.h"
#include "support/NpyFiles.h"

namespace {

// The run on bytes through a pipe its writer fills a few bytes at a time, pausing after each
// of the first hundred writes: the program's reads come back short, cut wherever the writer was.
RunResult runFedInPieces(const TempDir& dir, const std::string& bytes, const std::vector<std::string>& options) {
    FedPipe fed(bytes, PipeFeed::inPieces(3, 100, std::chrono::microseconds(200)));
    ChildSetup setup;
    setup.standardInputDescriptor = fed.descriptor();
    std::vector<std::string> args = options;
    args.push_back("-");
    args.push_back(dir.path("out.bmp"));
    RunningProgram program(args, setup);
    fed.closeReadEnd();   // the program's is then the only reading end
    RunResult run = program.wait(dir.path("out.bmp"));
    run.inputPath = "standard input";
    return run;
}

struct Misread : NamedCase {
    std::string bytes;
    std::vector<std::string> options;
    const char* out;   // after UNIX; {in} is the input
    const char* err;
    // Where a pipe's differs: a hint looks at the first 64 KiB of a file, and at the first line
    // alone of a pipe, which may hold no more when it is looked at.
    const char* pipedErr = nullptr;
};

// Each case from a file, from a pipe filled beforehand, and from one filled in pieces: one answer.
void expectOneAnswer(const Misread& c) {
    TempDir dir;
    std::vector<RunResult> runs;
    runs.push_back(runOnBytes(dir, c.bytes, GivenAs::File, c.options, "in.data", std::string("before")));
    runs.push_back(runOnBytes(dir, c.bytes, GivenAs::Pipe, c.options, "in.data", std::string("before")));
    dir.write("out.bmp", "before");
    runs.push_back(runFedInPieces(dir, c.bytes, c.options));
    for (const RunResult& run : runs) {
        SCOPED_TRACE(run.inputPath);
        const bool piped = run.inputPath == "standard input";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(withInputName(run.out, run), std::string("UNIX\n") + c.out + "\n");
        EXPECT_EQ(withInputName(run.err, run), piped && c.pipedErr ? c.pipedErr : c.err);
        EXPECT_EQ(run.outputBytes, "before");
    }
}

// Bytes no text starts with, more than the first bytes that tell what an input is.
const std::string kPicture = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(300, '\x07');

}  // namespace

#if defined(HEATMAP_GZIP) && HEATMAP_GZIP && defined(HEATMAP_ZSTD) && HEATMAP_ZSTD

namespace {

std::string cutShort(const std::string& bytes, std::size_t count) { return bytes.substr(0, bytes.size() - count); }

// Damage after the first bytes came out whole: what they seem to be is never the answer.
std::vector<Misread> damages() {
    const std::string gz = gzipped(kPicture), zst = zstdCompressed(kPicture);
    const std::string npz = gzipped(zipStart("arr_0.npy") + std::string(200, 'x'));
    const std::string xlsx = zstdCompressed(zipStart("[Content_Types].xml") + std::string(200, 'x'));
    return {
        {"NotTextInGzipCutShort", cutShort(gz, 4), {}, "Could not read {in}: the gzip data is cut short", ""},
        {"NotTextInZstdCutShort", cutShort(zst, 2), {}, "Could not read {in}: the zstd data is cut short", ""},
        {"NotTextInGzipThenOtherBytes", gz + "x", {"-t"}, "Could not read {in}: other bytes follow its gzip data", ""},
        {"NpzInGzipCutShort", cutShort(npz, 4), {}, "Could not read {in}: the gzip data is cut short", ""},
        {"SpreadsheetInZstdCutShort", cutShort(xlsx, 2), {}, "Could not read {in}: the zstd data is cut short", ""},
        // Damage before the first bytes are whole was always named: it still is.
        {"DamageInTheFirstBytes", cutShort(gzipped(kPicture.substr(0, 20)), 4), {},
         "Could not read {in}: the gzip data is cut short", ""},
        // Undamaged, it is what its first bytes say.
        {"NotTextInGzip", gz, {}, "{in} is not text: its gzip data starts with the bytes 89 50 4e 47", ""},
    };
}

}  // namespace

class DamagedStream : public ::testing::TestWithParam<Misread> {};

TEST_P(DamagedStream, IsNamedBeforeWhatItsFirstBytesSeem) { expectOneAnswer(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Streams, DamagedStream, ::testing::ValuesIn(damages()), CaseName());

#endif

namespace {

// A float32 dump whose first line passes for text: 8.6375 is 33 33 0a 41, "33" and a line end.
std::string floatDump() {
    std::string bytes;
    for (int k = 0; k < 64; ++k) bytes += littleEndianFloats({static_cast<float>(k) * 0.25f + 1.5f});
    return bytes;
}

// A dump whose first "line" (8.6375f is 33 33 0a 41) reads as a count: by its first line, the
// one the hint looks at from a file and a pipe alike, it is taken for a table.
std::string dumpStartingAsText() {
    std::string bytes = littleEndianFloats({8.6375f});
    for (int k = 0; k < 64; ++k) bytes += littleEndianFloats({static_cast<float>(k) * 0.25f});
    return bytes;
}

const Misread kHinted[] = {
    {"Empty", "", {}, "Could not read the row count from {in}",
     "Hint: {in} is empty; heatmap reads a row count, a column count and the values, or with -t (--table) a table\n"},
    {"Json", "[[1, 2], [3, 4]]\n", {}, "Could not read the row count from {in}",
     "Hint: {in} looks like JSON, which heatmap does not read; it reads numbers as text (with -t, a table), .npy and "
     "Matrix Market files\n"},
    {"JsonObject", "{\"rows\": 2, \"values\": [1, 2]}", {}, "Could not read the row count from {in}",
     "Hint: {in} looks like JSON, which heatmap does not read; it reads numbers as text (with -t, a table), .npy and "
     "Matrix Market files\n"},
    {"DumpStartingAsText", dumpStartingAsText(), {}, "Could not read the column count from {in}",
     "Hint: {in} looks like a table; read it with -t (--table)\n"},
    // A raw dump is told by its first bytes, before any count is read.
    {"FloatDump", floatDump(), {}, "{in} is not text: it starts with the bytes 00 00 c0 3f", ""},
    {"Table", "a,b\n1,2\n", {}, "Could not read the row count from {in}",
     "Hint: {in} looks like a table; read it with -t (--table)\n"},
    {"Spreadsheet", zipStart("[Content_Types].xml") + std::string(100, 'x'), {},
     "{in} is a zip archive, such as a spreadsheet (.xlsx, .ods): heatmap reads a table as text, saved as CSV", ""},
    {"OpenDocument", zipStart("mimetype") + "application/vnd.oasis.opendocument.spreadsheet", {"-t"},
     "{in} is a zip archive, such as a spreadsheet (.xlsx, .ods): heatmap reads a table as text, saved as CSV", ""},
    {"Npz", zipStart("arr_0.npy") + npyFile(npyDict("<f4", false, "(1,)"), littleEndianFloats({1})), {},
     "{in} is a zip archive, as numpy.savez writes: heatmap reads one array, saved with numpy.save (.npy)", ""},
};

}  // namespace

class WhatItIs : public ::testing::TestWithParam<Misread> {};

TEST_P(WhatItIs, IsSaidWithWhatHeatmapReads) { expectOneAnswer(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Inputs, WhatItIs, ::testing::ValuesIn(kHinted), CaseName());

namespace {

const std::string kNpy = npyFile(npyDict("<f4", false, "(2, 2)"), littleEndianFloats({1, 2, 3, 4}));
const char* const kMtx = "%%MatrixMarket matrix coordinate real general\n2 2 1\n1 1 5\n";

std::vector<Misread> misplaced() {
    std::vector<Misread> cases = {
        {"SkipColumnsOnNpy", kNpy, {"-t", "--skip-columns=1"}, "Option --skip-columns is for tables: {in} is a .npy file", ""},
        {"DelimiterOnNpy", kNpy, {"--triplets", "-d", ","}, "Option --delimiter is for tables: {in} is a .npy file", ""},
        {"SkipRowsOnMatrixMarket", kMtx, {"-t", "--skip-rows=2"},
         "Option --skip-rows is for tables: {in} is a Matrix Market file", ""},
        {"KeepLabelsOnMatrixMarket", kMtx, {"-t", "--keep-labels"},
         "Option --keep-labels is for tables: {in} is a Matrix Market file", ""},
    };
#if defined(HEATMAP_GZIP) && HEATMAP_GZIP
    cases.push_back({"SkipColumnsOnCompressedNpy", gzipped(kNpy), {"-t", "--skip-columns=2"},
                     "Option --skip-columns is for tables: {in} is a .npy file", ""});
#endif
    return cases;
}

}  // namespace

class TableOptionRefused : public ::testing::TestWithParam<Misread> {};

TEST_P(TableOptionRefused, OnAnInputThatIsNoTable) { expectOneAnswer(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Options, TableOptionRefused, ::testing::ValuesIn(misplaced()), CaseName());

// The modes alone still go with any input: an .npy or Matrix Market file is told by its bytes.
TEST(TableOptionRefused, NotTheModes) {
    TempDir dir;
    for (const std::string& bytes : {kNpy, std::string(kMtx)}) {
        for (const char* mode : {"-t", "--triplets", "--counts"}) {
            SCOPED_TRACE(mode);
            const RunResult run = runOnBytes(dir, bytes, GivenAs::File, {mode});
            EXPECT_EQ(run.exitCode, 0);
        }
    }
}
