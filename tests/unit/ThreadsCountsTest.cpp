// The counts mode's reader, readCountsMatrix, on many threads against the same reader on one.
// Whatever the number of threads and wherever the text is cut into blocks, a read must give
// the same values to the bit, the same range and the same messages at the same positions. The
// texts come from fixed seeds (support/GeneratedTexts.h) and are read through tiny blocks, so
// that cuts fall at every place: right after the counts, next to a bad token, a NUL byte or a
// carriage return, and in the block that holds the last value needed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "stages/CountsStage.h"
#include "support/Floats.h"
#include "support/GeneratedTexts.h"
#include "support/InProcess.h"
#include "support/NamedCase.h"
#include "support/Pipes.h"
#include "support/RunConverter.h"
#include "support/ThreadCases.h"

namespace {

enum class Source { File, Pipe, FedPipe };

const char* sourceName(Source source) {
    return source == Source::File ? "a regular file" : source == Source::Pipe ? "a pipe" : "a pipe fed in pieces";
}

// Everything a read of the counts mode gives: the values by their bits, the range by its
// ends' bits, and what was printed.
struct CountsOutcome {
    bool matrix = false;
    int rows = 0, columns = 0;
    std::vector<std::uint32_t> bits;
    std::uint32_t low = 0, high = 0;
    std::string out, err;
};

// How the outcome differs from the one-thread outcome, or nothing.
std::string difference(const CountsOutcome& many, const CountsOutcome& one) {
    if (many.matrix != one.matrix)
        return std::string("a matrix ") + (many.matrix ? "read" : "not read") + " where one thread " +
               (one.matrix ? "read one" : "read none");
    if (many.rows != one.rows || many.columns != one.columns)
        return "shape " + std::to_string(many.rows) + " x " + std::to_string(many.columns) + " where one thread read " +
               std::to_string(one.rows) + " x " + std::to_string(one.columns);
    for (std::size_t k = 0; k < one.bits.size(); ++k) {
        if (many.bits[k] != one.bits[k]) {
            float a, b;
            std::memcpy(&a, &many.bits[k], sizeof a);
            std::memcpy(&b, &one.bits[k], sizeof b);
            return "cell " + std::to_string(k) + " is " + floatText(a) + " where one thread read " + floatText(b);
        }
    }
    if (many.low != one.low || many.high != one.high) {
        const auto text = [](std::uint32_t bits) {
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return floatText(value);
        };
        return "range " + text(many.low) + " to " + text(many.high) + " where one thread found " + text(one.low) +
               " to " + text(one.high);
    }
    if (many.out != one.out) return "standard output\n  " + shown(many.out) + "\nwhere one thread printed\n  " + shown(one.out);
    if (many.err != one.err) return "standard error\n  " + shown(many.err) + "\nwhere one thread printed\n  " + shown(one.err);
    return "";
}

// Reads the text at descriptor as the program does (the byte-order mark skipped) with the
// scanner's refills scannerBlock bytes long; on threads > 1 the values through
// readValuesOnWorkers with these blocks, on 1 through the plain reader alone.
CountsOutcome readCountsAt(const TempDir& dir, int descriptor, bool decimalComma, int threads, const BlockSizes& blocks,
                           std::size_t scannerBlock) {
    CountsOutcome outcome;
    ColorMap colors;
    const Workers workers(threads);
    TextInput input(descriptor, decimalComma, workers, blocks, scannerBlock);
    CapturedOutput captured(dir.path(""));
    std::unique_ptr<Matrix<float>> values;
    try {
        input.scanner().skipByteOrderMark();
        values = readCountsMatrix(input, colors, "in.txt", PictureShape(PictureFormat::Bmp, 1)).values;
    } catch (const std::exception& error) {
        std::cout << "(threw: " << error.what() << ")" << std::endl;
    }
    captured.finish(outcome.out, outcome.err);
    if (values) {
        outcome.matrix = true;
        outcome.rows = values->getRows();
        outcome.columns = values->getColumns();
        for (int i = 0; i < outcome.rows; ++i)
            for (int j = 0; j < outcome.columns; ++j) outcome.bits.push_back(floatBits(values->get(i, j)));
    }
    outcome.low = floatBits(colors.getMinValue());
    outcome.high = floatBits(colors.getMaxValue());
    return outcome;
}

// The same, from in.txt in dir or from a pipe. A pipe holds the whole text before the read
// starts; a pipe fed in pieces gets it from feedSeed's writer.
CountsOutcome readCounts(const TempDir& dir, const std::string& text, Source source, bool decimalComma, int threads,
                         const BlockSizes& blocks, std::size_t scannerBlock, std::uint64_t feedSeed = 0) {
    std::optional<FedPipe> pipe;
    int descriptor = -1;
    if (source == Source::File) {
        descriptor = ::open(dir.path("in.txt").c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) throw std::runtime_error("could not open " + dir.path("in.txt"));
    } else {
        pipe.emplace(text, source == Source::Pipe ? PipeFeed::beforehand() : PipeFeed::atRandom(feedSeed));
        descriptor = pipe->descriptor();
    }
    const CountsOutcome outcome = readCountsAt(dir, descriptor, decimalComma, threads, blocks, scannerBlock);
    if (pipe) pipe->closeReadEnd();   // a writer still writing then fails and ends
    else ::close(descriptor);
    return outcome;
}

// The position of a value after those the counts at the start of text ask for, found with the
// whole text at hand; nothing where none follows them.
std::optional<TextPosition> valueAfterTheCounts(const std::string& text) {
    std::istringstream in(text);
    TextScanner scanner(in);
    const std::optional<std::int64_t> rows = scanner.readInteger();
    const std::optional<std::int64_t> columns = scanner.readInteger();
    if (!rows || !columns) return std::nullopt;
    std::vector<float> values(static_cast<std::size_t>(*rows * *columns));
    scanner.readFloats(values.data(), values.size());
    return scanner.findNextNumber();
}

struct CountsFamily : NamedCase {
    unsigned kinds;
    unsigned twists;
    int texts;
};

const CountsFamily kCountsFamilies[] = {
    {"Integers", kIntegers | kSigns, kLineEnds, 40},
    {"ShortFloats", kShortFloats, 0, 40},
    {"DoublesAndScientific", kDoubles | kScientific, 0, 40},
    {"LongDigitRuns", kLongRuns | kIntegers, 0, 40},
    {"SignsAndZeros", kSigns, 0, 30},
    {"ZerosOfBothSigns", kZeros, kLineEnds, 40},
    {"TokensRunTogether", kRunTogether | kIntegers, 0, 30},
    {"BeyondTheFloatRange", kExtremes | kShortFloats, 0, 30},
    {"BadTokens", kAllTokens, kBadTokens, 60},
    {"NulBytes", kIntegers | kShortFloats, kNulBytes, 50},
    {"LineEndsAndTabs", kIntegers | kShortFloats, kLineEnds | kBlankRuns, 50},
    {"ByteOrderMark", kIntegers, kByteOrderMark, 20},
    {"DecimalComma", kShortFloats | kDoubles | kIntegers, kDecimalComma, 40},
    {"TextAfterTheLastValue", kIntegers | kShortFloats, kTextAfter, 50},
    {"TooFewValues", kIntegers | kShortFloats | kLongRuns, kTooFew | kLineEnds, 50},
    {"CountsThatDoNotFit", kIntegers, kWrongCounts | kTextAfter, 50},
    {"Everything", kAllTokens, kAllTwists, 120},
};

class CountsOnWorkers : public ::testing::TestWithParam<CountsFamily> {};

TEST_P(CountsOnWorkers, ReadAsOneThreadReads) {
    const CountsFamily& family = GetParam();
    int failures = 0;
    for (int k = 0; k < family.texts && failures < 3; ++k) {
        const std::uint64_t seed = 1000003u * (k + 1) + family.kinds * 131u + family.twists;
        const GeneratedText generated = countsText(seed, family.kinds, family.twists);
        std::mt19937_64 random(seed ^ 0x9E3779B97F4A7C15u);
        TempDir dir;
        dir.write("in.txt", generated.text);
        const std::size_t smallRefills = random() % 2 ? TextScanner::kDefaultBlockBytes : 1 + random() % 64;
        for (const Source source : {Source::File, Source::Pipe}) {
            // From a pipe, the numbers after the last value needed are looked for only in what
            // the scanner holds (the run must not wait for more), so one thread with refills
            // smaller than the program's would see less of a text that has all arrived than a
            // run of the program does. A pipe's refills stay the program's.
            const std::size_t scannerBlock = source == Source::File ? smallRefills : TextScanner::kDefaultBlockBytes;
            const CountsOutcome one = readCounts(dir, generated.text, source, generated.decimalComma, 1, {}, scannerBlock);
            for (const int threads : kThreadCounts) {
                const BlockSizes blocks = tinyBlocks(random);
                const CountsOutcome many =
                    readCounts(dir, generated.text, source, generated.decimalComma, threads, blocks, scannerBlock);
                const std::string differs = difference(many, one);
                if (differs.empty()) continue;
                ++failures;
                ADD_FAILURE() << "text " << k << " (seed " << seed << ") from " << sourceName(source) << " on "
                              << threads << " threads, " << blocksText(blocks) << ", refills of " << scannerBlock
                              << " bytes" << (generated.decimalComma ? ", decimal commas" : "") << ":\n  "
                              << shown(generated.text) << "\ngives " << differs;
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, CountsOnWorkers, ::testing::ValuesIn(kCountsFamilies), CaseName());

// Texts made to put cuts next to what the blocks treat specially (a carriage return at a
// block's end with the line feed in the next, a token longer than a block, a NUL byte, the
// last value needed, the text after it), read at every block length up to 12 bytes and every
// reach up to 8: a block may then be empty, start inside a line end, or hold nothing but one.
struct EdgeText : NamedCase {
    std::string text;
    bool decimalComma;
};

const EdgeText kEdgeTexts[] = {
    {"LongTokenThenCrLfThenBadToken", "2 3\r\n123456789\r\n2\r\n3 abc\r\n", false},
    {"LongTokenThenBlankCrLfLines", "1 4\r\n12345678\r\n\r\n1 2\r\nx", false},
    {"LoneReturns", "1 3\r123456789\r\r\n5\r6", false},
    {"OneValueALineTooFew", "2 2\n1\n2\n3\n", false},
    {"OneValueTooMany", "1 5\n1 22 333 4444 55555 666666\n", false},
    {"ZerosInALine", "1 7 0 -0 0 -0 +0 -0.0 0\n", false},
    {"ZerosALine", "3 1\n-0\n0\n-0\n", false},
    {"NulInALine", std::string("2 2\n1 2\0 3 4\n", 13), false},
    {"NulBeforeCrLf", std::string("1 3\r\n1\r\n2\0\r\n3\r\n", 15), false},
    {"TokensRunTogether", "1 6\n1-2 3+4 5e1-6 7\n", false},
    {"LongLastToken", "1 3 1 2 " + std::string(40, '7') + "\n", false},
    {"LongTokenFirst", "1 4 " + std::string(100, '3') + " 2 3 4 5", false},
    {"BlankLinesThenTooMany", "2 2\n1 2\n3\n\n\n\n4 5 6\n", false},
    {"ByteOrderMarkAndOddSpaces", std::string("\xEF\xBB\xBF") + "1 4\r\n1\t2\v3\f4\r\n", false},
    {"DecimalCommas", "1 3\n1,5 2,25 3,125\n7,5", true},
    {"BadTokenAfterBlankCrLfLines", "1 2\n1\r\n\r\n\r\nabc", false},
    {"TooFewBeforeCrLf", "2 3 1 2 3 4 5\r\n", false},
    {"EndsWithAReturn", "2 3 1 2 3 4 5 6\r", false},
    {"MoreAfterABlankCrLfLine", "2 3\n1 2 3\n4 5 6\r\n\r\n7", false},
    {"SwappedCounts", "3 2\n1 2 3\n4 5 6\n", false},
    {"BeyondTheFloatRange", "1 3\n1e39 -1e39 1e-50\n", false},
    {"NegativesAndZeros", "1 5 -1 0 -0 -2 -0\n", false},
    {"LongTokenThenCrLfThenX", "1 3\r\n1 123456789\r\nabc", false},
    {"LongTokenThenCrLfThenTheLastValues", "1 2\r\n123456789\r\n5 6", false},
    {"LongTokenThenCrLfThenABlankLine", "2 2\r\n1 2345678901\r\n\r\n3\r\n", false},
};

class EdgesOnWorkers : public ::testing::TestWithParam<EdgeText> {};

TEST_P(EdgesOnWorkers, ReadAsOneThreadReadsAtEveryCut) {
    const EdgeText& edge = GetParam();
    TempDir dir;
    dir.write("in.txt", edge.text);
    for (const Source source : {Source::File, Source::Pipe}) {
        const std::size_t refills = TextScanner::kDefaultBlockBytes;
        const CountsOutcome one = readCounts(dir, edge.text, source, edge.decimalComma, 1, {}, refills);
        int failures = 0;
        for (std::size_t bytes = 1; bytes <= 12 && failures < 3; ++bytes) {
            for (std::size_t reach = 1; reach <= 8; ++reach) {
                const int threads = 2 + static_cast<int>((bytes + reach) % 3);
                const BlockSizes blocks{bytes, reach};
                const CountsOutcome many = readCounts(dir, edge.text, source, edge.decimalComma, threads, blocks, refills);
                const std::string differs = difference(many, one);
                if (differs.empty()) continue;
                ++failures;
                ADD_FAILURE() << shown(edge.text) << " from " << sourceName(source) << " on " << threads << " threads, "
                              << blocksText(blocks) << ", gives " << differs;
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, EdgesOnWorkers, ::testing::ValuesIn(kEdgeTexts), CaseName());

// A pipe whose writer pauses: the reader hands on blocks of whatever has arrived. The texts
// are laid out in whole rows a line and end with their last token, so that what one thread
// prints cannot depend on how much had arrived when it looked ahead.
TEST(CountsOnWorkers, FromAPipeFedInPieces) {
    const BrokenPipesIgnored ignored;
    int failures = 0;
    for (int k = 0; k < 40 && failures < 3; ++k) {
        const std::uint64_t seed = 7919u * (k + 1);
        std::mt19937_64 random(seed);
        const int rows = 1 + static_cast<int>(random() % 30), columns = 1 + static_cast<int>(random() % 30);
        std::string text = std::to_string(rows) + " " + std::to_string(columns) + "\n";
        const int stopAt = random() % 3 == 0 ? static_cast<int>(random() % (rows * columns)) : -1;
        for (int cell = 0; cell < rows * columns; ++cell) {
            if (cell == stopAt) {   // too few values, or a last token that is no number
                if (random() % 2) text += random() % 2 ? "abc" : std::string(1, '\0');
                break;
            }
            text += makeToken(random, kIntegers | kShortFloats | kDoubles | (k % 4 == 0 ? unsigned(kLongRuns) : 0u));
            text += cell % columns == columns - 1 ? (random() % 2 ? "\n" : "\r\n") : " ";
        }
        // A value after the last one needed is looked for in what has arrived alone, which the
        // writer's pauses decide: the runs would then differ by when they looked, not by threads.
        const std::optional<TextPosition> extra = valueAfterTheCounts(text);
        ASSERT_FALSE(extra.has_value()) << "text " << k << " holds a value beyond its counts, at line " << extra->line
                                        << ", column " << extra->column << ":\n  " << shown(text);
        TempDir dir;
        const std::size_t scannerBlock = random() % 2 ? TextScanner::kDefaultBlockBytes : 1 + random() % 64;
        const CountsOutcome one = readCounts(dir, text, Source::FedPipe, false, 1, {}, scannerBlock, seed + 1);
        for (const int threads : kThreadCounts) {
            const BlockSizes blocks = tinyBlocks(random);
            const CountsOutcome many =
                readCounts(dir, text, Source::FedPipe, false, threads, blocks, scannerBlock, seed + 2 + threads);
            const std::string differs = difference(many, one);
            if (differs.empty()) continue;
            ++failures;
            ADD_FAILURE() << "text " << k << " on " << threads << " threads, " << blocksText(blocks) << ":\n  "
                          << shown(text) << "\ngives " << differs;
            break;
        }
    }
}

// A writer that stops after the last value the counts ask for and keeps its end open: the
// run ends with what has arrived, on one thread and on many alike, at every cut of the blocks.
// The value the writer holds back is one more than the counts ask for (the long run with two
// points reads as two values): from a file it is warned of, and from this pipe a warning
// could only come from a run that read past what had arrived.
TEST(CountsOnWorkers, FromAPipeWhoseWriterHoldsBackAValueBeyondTheCounts) {
    const std::string arrived = "2 3\n1 +0.000000000000000000000000000000831.23691988 3\r\n4 5 ";
    const std::string heldBack = "-7.1552379261412845e+230\n";
    TempDir dir;
    dir.write("in.txt", arrived + heldBack);
    const CountsOutcome whole = readCounts(dir, "", Source::File, false, 1, {}, TextScanner::kDefaultBlockBytes);
    ASSERT_EQ(whole.err, "Warning: the counts in in.txt ask for 2 x 3 values, but the text holds more; the first extra "
                         "one is at line 3, column 5\n");
    CountsOutcome expected = whole;
    expected.err = "";
    const auto fromTheWriter = [&](int threads, const BlockSizes& blocks) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("could not make a pipe");
        if (::write(ends[1], arrived.data(), arrived.size()) != static_cast<ssize_t>(arrived.size())) {
            ::close(ends[0]);
            ::close(ends[1]);
            throw std::runtime_error("could not fill a pipe");
        }
        const CountsOutcome outcome = readCountsAt(dir, ends[0], false, threads, blocks, TextScanner::kDefaultBlockBytes);
        ::close(ends[0]);
        ::close(ends[1]);   // only now: what it holds back never comes while the run reads
        return outcome;
    };
    EXPECT_EQ(difference(fromTheWriter(1, {}), expected), "") << "on one thread";
    int failures = 0;
    for (std::size_t bytes = 1; bytes <= 24 && failures < 3; ++bytes) {
        for (const std::size_t reach : {1, 2, 8, 23}) {
            const int threads = 2 + static_cast<int>((bytes + reach) % 3);
            const BlockSizes blocks{bytes, reach};
            const std::string many = difference(fromTheWriter(threads, blocks), expected);
            if (many.empty()) continue;
            ++failures;
            ADD_FAILURE() << "on " << threads << " threads, " << blocksText(blocks) << ", gives " << many;
            break;
        }
    }
}

}  // namespace
