// Whole conversions on many threads against the same conversions on one, run in this process
// by runConversion as main runs it (support/InProcess.h): generated counts-mode texts and
// tables, from a file and from standard input (tables also from a pipe fed in pieces), to a
// file and to a FIFO, with tiny blocks of values and of rows, also with --fit; and pictures
// whose BMP lines are painted in bands on the workers. Every run must give the one-thread run's exit status, standard output,
// standard error and picture, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Conversion.h"
#include "image/BitmapImage.h"
#include "support/Assertions.h"
#include "support/GeneratedTexts.h"
#include "support/InProcess.h"
#include "support/NamedCase.h"
#include "support/Pipes.h"
#include "support/RefusedThreads.h"
#include "support/RunConverter.h"
#include "support/ThreadCases.h"

namespace {

enum class Input { File, StandardInput, StandardInputFedInPieces };
enum class Output { File, Fifo };

const char* inputName(Input input) {
    return input == Input::File            ? "a file"
           : input == Input::StandardInput ? "standard input, a pipe"
                                           : "standard input, a pipe fed in pieces";
}
const char* outputName(Output output) { return output == Output::File ? "a file" : "a FIFO"; }

std::string difference(const InProcessRun& many, const InProcessRun& one) {
    if (many.status != one.status)
        return "exit status " + std::to_string(many.status) + " where one thread gave " + std::to_string(one.status);
    if (many.out != one.out) return "standard output\n  " + shown(many.out) + "\nwhere one thread printed\n  " + shown(one.out);
    if (many.err != one.err) return "standard error\n  " + shown(many.err) + "\nwhere one thread printed\n  " + shown(one.err);
    if (many.pictureExists != one.pictureExists)
        return std::string("a picture ") + (many.pictureExists ? "left" : "missing") + " where one thread left " +
               (one.pictureExists ? "one" : "none");
    if (many.picture != one.picture) {
        const ::testing::AssertionResult same = sameBytes("many threads", "one thread", many.picture, one.picture);
        return std::string("a different picture: ") + same.message();
    }
    return "";
}

// Converts the text (already in dir as in.txt) with these options, from the file or from
// standard input as a pipe that holds it all before the run starts or gets it from feedSeed's
// writer, to a file or a FIFO.
InProcessRun convertHere(const TempDir& dir, const std::string& text, Options options, Input input, Output output,
                         const ReadBlocks& blocks, const PngPieces& pngPieces = {}, std::uint64_t feedSeed = 0) {
    const std::string inPath = dir.path("in.txt"), outPath = dir.path(output == Output::File ? "picture" : "fifo");
    options.input = input == Input::File ? inPath.c_str() : "-";
    options.output = outPath.c_str();
    InProcessSetup setup;
    setup.directory = dir.path("");
    if (input != Input::File) setup.standardInput = &text;
    if (input == Input::StandardInputFedInPieces) setup.feed = PipeFeed::atRandom(feedSeed);
    setup.outputIsFifo = output == Output::Fifo;
    setup.pngPieces = pngPieces;
    return runInProcess(options, blocks, setup);
}

#if defined(HEATMAP_PNG) && HEATMAP_PNG
constexpr bool kPng = true;
#else
constexpr bool kPng = false;
#endif

// Runs text with options on one thread and on each of kThreadCounts, from each of inputs, to
// a file or a FIFO; reports the first difference. False when there was one.
bool convertsAsOneThreadDoes(const std::string& text, const Options& options, std::mt19937_64& random,
                             const std::string& about,
                             std::initializer_list<Input> inputs = {Input::File, Input::StandardInput}) {
    TempDir dir;
    dir.write("in.txt", text);
    // A PNG file's bytes depend on its pieces, so the one-thread run has the same tiny ones.
    const PngPieces pngPieces{1 + static_cast<std::size_t>(random() % 64)};
    for (const Input input : inputs) {
        const Output output = random() % 2 ? Output::File : Output::Fifo;
        const bool fed = input == Input::StandardInputFedInPieces;
        Options single = options;
        single.threads = 1;
        const InProcessRun one = convertHere(dir, text, single, input, output, {}, pngPieces, fed ? random() : 0);
        for (const int threads : kThreadCounts) {
            Options many = options;
            many.threads = threads;
            const ReadBlocks blocks = tinyReadBlocks(random);
            const std::uint64_t feedSeed = fed ? random() : 0;
            const std::string differs =
                difference(convertHere(dir, text, many, input, output, blocks, pngPieces, feedSeed), one);
            if (differs.empty()) continue;
            ADD_FAILURE() << about << " from " << inputName(input) << " to " << outputName(output) << " on " << threads
                          << " threads, " << blocksText(blocks) << ", PNG pieces of " << pngPieces.filteredBytes
                          << " bytes" << (fed ? ", fed from seed " + std::to_string(feedSeed) : std::string()) << ":\n  "
                          << shown(text) << "\ngives " << differs;
            return false;
        }
    }
    return true;
}

// Options a run may be given beyond the mode: --scale, --format=png, and now and then --log,
// which makes cells missing (transparent in a PNG file).
Options someOptions(std::mt19937_64& random, std::string& about) {
    Options options;
    options.pixelsPerCell = 1 + static_cast<int>(random() % 3);
    about += ", --scale " + std::to_string(options.pixelsPerCell);
    if (kPng && random() % 3 == 0) {
        options.pictureFormat = PictureFormat::Png;
        options.pictureFormatGiven = true;
        about += ", --format=png";
    }
    if (random() % 6 == 0) {
        options.scale.logarithmic = true;
        about += ", --log";
    }
    return options;
}

// The generated texts in batches, a test each, so that every test stays short under the
// sanitizers too.
constexpr int kBatches = 4;

class ConversionsOnWorkers : public ::testing::TestWithParam<int> {};

TEST_P(ConversionsOnWorkers, OfCountsTextsAreTheOneThreadConversions) {
    const BrokenPipesIgnored ignored;
    int failures = 0;
    for (int k = GetParam(); k < 60 && failures < 3; k += kBatches) {
        const std::uint64_t seed = 104729u * (k + 1);
        std::mt19937_64 random(seed);
        // Every token and twist in half the texts, a few of them in the others.
        const unsigned kinds = k % 2 ? unsigned(kAllTokens) : unsigned(kIntegers | kShortFloats | kDoubles);
        const unsigned twists = k % 2 ? unsigned(kAllTwists) : unsigned(1u << (k / 2 % 9));
        const GeneratedText generated = countsText(seed, kinds, twists);
        std::string about = "text " + std::to_string(k) + " (seed " + std::to_string(seed) + ")";
        Options options = someOptions(random, about);
        options.format.decimalComma = generated.decimalComma;
        if (!convertsAsOneThreadDoes(generated.text, options, random, about)) ++failures;
    }
}


TEST_P(ConversionsOnWorkers, OfTablesAreTheOneThreadConversions) {
    const BrokenPipesIgnored ignored;
    int failures = 0;
    for (int k = GetParam(); k < 80 && failures < 3; k += kBatches) {
        const std::uint64_t seed = 15485863u * (k + 1);
        const GeneratedTable table = tableText(seed);
        std::mt19937_64 random(seed + 1);
        std::string about = "table " + std::to_string(k) + " (seed " + std::to_string(seed) + ")";
        Options options = someOptions(random, about);
        options.mode = InputMode::Table;
        options.format = table.format;
        // Also from a pipe whose writer pauses, where the rows' reader hands the workers short
        // blocks of what has arrived: a table is read to its end, so nothing it gives may
        // depend on when its bytes came (unlike the counts mode's look past the last value).
        const std::initializer_list<Input> inputs{Input::File, Input::StandardInput, Input::StandardInputFedInPieces};
        if (!convertsAsOneThreadDoes(table.text, options, random, about, inputs)) ++failures;
    }
}

// --fit in a box of one to six pixels a side, which most generated matrices are reduced to
// fit and a few are enlarged to fill, with every reduction, transposed and upside down now and
// then: the parts of the blocks reduced on the workers must be added in text order.
Options fitOptions(std::mt19937_64& random, std::string& about) {
    Options options;
    options.fit = FitBox{1 + static_cast<int>(random() % 6), 1 + static_cast<int>(random() % 6)};
    const char* names[] = {"mean", "max", "min", "sum"};
    const std::size_t reduction = random() % 4;
    options.reduction = static_cast<Reduction>(reduction);
    options.orientation = {random() % 3 == 0, random() % 3 == 0};
    about += ", --fit=" + std::to_string(options.fit->width) + "x" + std::to_string(options.fit->height) +
             " --reduce=" + names[reduction] + (options.orientation.transposed ? " --transpose" : "") +
             (options.orientation.rowZeroAtBottom ? " --origin=lower" : "");
    if (kPng && random() % 3 == 0) {
        options.pictureFormat = PictureFormat::Png;
        options.pictureFormatGiven = true;
        about += ", --format=png";
    }
    return options;
}

TEST_P(ConversionsOnWorkers, ThatFitAreTheOneThreadConversions) {
    const BrokenPipesIgnored ignored;
    int failures = 0;
    for (int k = GetParam(); k < 96 && failures < 3; k += kBatches) {
        const std::uint64_t seed = 7919u * (k + 1);
        std::mt19937_64 random(seed + 2);
        std::string about = (k % 2 ? "table " : "text ") + std::to_string(k) + " (seed " + std::to_string(seed) + ")";
        Options options = fitOptions(random, about);
        std::string text;
        if (k % 2) {
            const GeneratedTable table = tableText(seed);
            options.mode = InputMode::Table;
            options.format = table.format;
            text = table.text;
        } else {
            const GeneratedText generated = countsText(seed, kAllTokens, k % 4 ? unsigned(kAllTwists) : 0u);
            options.format.decimalComma = generated.decimalComma;
            text = generated.text;
        }
        if (!convertsAsOneThreadDoes(text, options, random, about)) ++failures;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ConversionsOnWorkers, ::testing::Range(0, kBatches));

// Where the system refuses every thread, a run asked for four is the run on one: the workers'
// shares fall to the caller's thread, and a pipe is read without its reader thread, by the one
// thread in order. The picture goes to a file: a FIFO would need a thread to read it.
TEST(ConversionsOnWorkers, WhereNoThreadCanStartAreTheOneThreadConversions) {
    const BrokenPipesIgnored ignored;
    struct Run {
        std::string about, text;
        Options options;
    };
    std::vector<Run> runs;
    for (const std::uint64_t seed : {11u, 12u, 13u}) {
        const GeneratedText counts = countsText(seed, kAllTokens, seed % 2 ? unsigned(kAllTwists) : 0u);
        Run run{"counts text of seed " + std::to_string(seed), counts.text, {}};
        run.options.format.decimalComma = counts.decimalComma;
        runs.push_back(run);
        const GeneratedTable table = tableText(seed);
        run = {"table of seed " + std::to_string(seed), table.text, {}};
        run.options.mode = InputMode::Table;
        run.options.format = table.format;
        runs.push_back(run);
    }
    std::mt19937_64 random(977);
    for (const Run& run : runs) {
        TempDir dir;
        dir.write("in.txt", run.text);
        for (const Input input : {Input::File, Input::StandardInput}) {
            Options options = run.options;
            options.threads = 1;
            const InProcessRun one = convertHere(dir, run.text, options, input, Output::File, {});
            options.threads = 4;
            const ReadBlocks blocks = tinyReadBlocks(random);
            InProcessRun many;
            {
                const RefusedThreads refused;
                if (!refused.refusing()) GTEST_SKIP() << "this system starts threads with any stack size";
                many = convertHere(dir, run.text, options, input, Output::File, blocks);
            }
            EXPECT_EQ(difference(many, one), "") << run.about << " from " << inputName(input) << ", "
                                                 << blocksText(blocks) << ":\n  " << shown(run.text);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The BMP file painted in bands, one band on each worker at a time, against the one painted
// whole, for pictures whose lines are narrower than a band, as long as one or longer, and
// for bands that do not divide the picture.

// The value of a cell: no two rows alike however far apart, so that a band put in the wrong
// place changes the picture.
int cellValue(std::uint64_t i, std::uint64_t j) {
    return static_cast<int>(((i * 2654435761u) ^ (j * 40503u) ^ (i >> 3)) % 100);
}

std::string patternText(int rows, int columns) {
    std::string text = std::to_string(rows) + " " + std::to_string(columns) + "\n";
    text.reserve(text.size() + std::size_t(rows) * std::size_t(columns) * 3);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            text += std::to_string(cellValue(std::uint64_t(i), std::uint64_t(j)));
            text += j + 1 < columns ? ' ' : '\n';
        }
    }
    return text;
}

struct BandCase : NamedCase {
    int rows, columns, pixelsPerCell;
    bool logarithmic;   // cells of 0 then missing, painted grey
};

// A line of a BMP file is 3 bytes a pixel padded to 4; a band holds kBmpBandBytes of lines.
const BandCase kBandCases[] = {
    {"OneCell", 1, 1, 1, false},
    {"OneRow", 1, 1000, 1, false},                // one line: painted whole
    {"OneRowEnlarged", 1, 500, 3, false},
    {"OneColumn", 300000, 1, 1, false},           // lines of 4 bytes: a band and a part of one
    {"OneCellEnlarged", 1, 1, 700, false},        // 700 lines of 2100 bytes: 499 a band
    {"LinesOfABandEach", 3, 349525, 1, false},    // 1048575 bytes padded to 1 MiB: a line a band
    {"LinesWiderThanABand", 2, 349526, 1, false}, // painted the old way, a stretch at a time
    {"ThreeLinesABand", 10, 100000, 1, false},    // bands of 3, 3, 3 and 1 lines
    {"MoreThreadsThanLines", 2, 200000, 1, false},
    {"EnlargedCells", 40, 30, 37, true},          // 1480 lines, 314 a band, missing cells
    {"PaddedLines", 50, 4001, 2, false},          // 24006 bytes of pixels padded to 24008
};

class BmpOnWorkers : public ::testing::TestWithParam<BandCase> {};

TEST_P(BmpOnWorkers, IsTheBmpOfOneThread) {
    const BrokenPipesIgnored ignored;
    const BandCase& c = GetParam();
    TempDir dir;
    const std::string text = patternText(c.rows, c.columns);
    dir.write("in.txt", text);
    Options options;
    options.pixelsPerCell = c.pixelsPerCell;
    options.scale.logarithmic = c.logarithmic;
    options.threads = 1;
    const InProcessRun one = convertHere(dir, text, options, Input::File, Output::File, {});
    ASSERT_EQ(one.status, 0) << one.out;
    const std::uint64_t lines = std::uint64_t(c.rows) * std::uint64_t(c.pixelsPerCell);
    ASSERT_EQ(one.picture.size(), 54 + lines * paddedRowBytes(c.columns * c.pixelsPerCell));
    for (const Output output : {Output::File, Output::Fifo}) {
        for (const int threads : {2, 3, 7}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, to " << outputName(output));
            options.threads = threads;
            const InProcessRun many = convertHere(dir, text, options, Input::File, output, {});
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.out, one.out);
            EXPECT_EQ(many.err, one.err);
            EXPECT_PRED_FORMAT2(sameBytes, many.picture, one.picture);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, BmpOnWorkers, ::testing::ValuesIn(kBandCases), CaseName());


#if defined(HEATMAP_PNG) && HEATMAP_PNG
struct PngCase : NamedCase {
    int rows, columns, pixelsPerCell;
    bool logarithmic;   // cells of 0 then missing, transparent
    std::size_t pieceBytes;
};

// A PNG file's filtered rows are a filter byte and the pixels' indices a line, cut into pieces.
const PngCase kPngCases[] = {
    {"OneCellOnePiece", 1, 1, 1, false, PngPieces{}.filteredBytes},
    {"OneCellAByteAPiece", 1, 1, 1, false, 1},
    {"CutsEverywhere", 30, 17, 1, false, 7},                   // lines of 18 bytes
    {"LinesLongerThanAPiece", 2, 100000, 1, false, 4096},      // each line asked for in parts
    {"EnlargedCellsMissing", 40, 30, 37, true, 10000},         // lines of 1111 bytes, transparent cells
    {"PiecesOfTheDefaultSize", 700, 800, 2, false, PngPieces{}.filteredBytes},   // 1400 lines of 1601 bytes
};

class PngOnWorkers : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngOnWorkers, IsThePngOfOneThread) {
    const BrokenPipesIgnored ignored;
    const PngCase& c = GetParam();
    TempDir dir;
    const std::string text = patternText(c.rows, c.columns);
    dir.write("in.txt", text);
    Options options;
    options.pictureFormat = PictureFormat::Png;
    options.pictureFormatGiven = true;
    options.pixelsPerCell = c.pixelsPerCell;
    options.scale.logarithmic = c.logarithmic;
    options.threads = 1;
    const PngPieces pieces{c.pieceBytes};
    const InProcessRun one = convertHere(dir, text, options, Input::File, Output::File, {}, pieces);
    ASSERT_EQ(one.status, 0) << one.out;
    ASSERT_EQ(one.picture.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    for (const Output output : {Output::File, Output::Fifo}) {
        for (const int threads : {2, 3, 7}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, to " << outputName(output));
            options.threads = threads;
            EXPECT_EQ(difference(convertHere(dir, text, options, Input::File, output, {}, pieces), one), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, PngOnWorkers, ::testing::ValuesIn(kPngCases), CaseName());
#endif

}  // namespace
