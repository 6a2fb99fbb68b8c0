// Converting on many threads against converting on one. Whatever the number of threads and
// wherever the text is cut into blocks, a run must give the same values to the bit, the same
// range, the same messages at the same positions, the same picture and the same exit status as
// the run on one thread. The texts are generated from fixed seeds with every kind of token and
// every oddity the readers treat specially, and read through tiny blocks, so that cuts fall at
// every place: right after the counts, next to a bad token, a NUL byte or a carriage return,
// and in the block that holds the last value needed. Tables go through the same comparison
// with tiny blocks of rows, so that it holds for them too once they are read on workers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandLine.h"
#include "app/Conversion.h"
#include "app/CountsStage.h"
#include "image/BitmapImage.h"
#include "image/PngPieces.h"
#include "support/Assertions.h"
#include "support/Floats.h"
#include "support/GeneratedTokens.h"
#include "support/NamedCase.h"
#include "support/RunConverter.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Running the program's stages inside the test process.

// The text with the bytes a terminal would hide made visible, shortened, for failure messages.
std::string shown(const std::string& text, std::size_t most = 600) {
    std::string visible;
    for (const char c : text.substr(0, most)) {
        switch (c) {
        case '\n': visible += "\\n"; break;
        case '\r': visible += "\\r"; break;
        case '\t': visible += "\\t"; break;
        case '\v': visible += "\\v"; break;
        case '\f': visible += "\\f"; break;
        case '\0': visible += "\\0"; break;
        case '\\': visible += "\\\\"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
                visible += hex;
            } else {
                visible += c;
            }
        }
    }
    if (text.size() > most) visible += "... (" + std::to_string(text.size()) + " bytes)";
    return visible;
}

// While it lives, descriptors 1 and 2 of this process go to files, so that what a stage run
// here prints can be compared. The stages print through stdio and through std::cerr: both are
// flushed on either side of the switch, or text would land on the wrong side of it. Nothing of
// GoogleTest's may be printed in between, so no assertion runs while one lives.
class Printed {
public:
    explicit Printed(const TempDir& dir) : outPath(dir.path("printed.out")), errPath(dir.path("printed.err")) {
        flushAll();
        savedOut = ::dup(1);
        savedErr = ::dup(2);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close(out);
        ::close(err);
    }
    ~Printed() { restore(); }
    Printed(const Printed&) = delete;
    Printed& operator=(const Printed&) = delete;

    // Ends the capture; the text printed on each.
    void finish(std::string& out, std::string& err) {
        restore();
        out = readFile(outPath);
        err = readFile(errPath);
    }

private:
    static void flushAll() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }
    void restore() {
        if (savedOut < 0) return;
        flushAll();
        ::dup2(savedOut, 1);
        ::dup2(savedErr, 2);
        ::close(savedOut);
        ::close(savedErr);
        savedOut = savedErr = -1;
    }

    std::string outPath, errPath;
    int savedOut = -1, savedErr = -1;
};

// While it lives, descriptor 0 is another one (the reading end of a pipe), as it is for a run
// given "-".
class StandardInputFrom {
public:
    explicit StandardInputFrom(int descriptor) : saved(::dup(0)) { ::dup2(descriptor, 0); }
    ~StandardInputFrom() {
        if (saved >= 0) {
            ::dup2(saved, 0);
            ::close(saved);
        } else {
            ::close(0);
        }
    }
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

private:
    int saved;
};

// While it lives, writing to a pipe nobody reads fails with EPIPE instead of ending the test:
// a run may stop reading a pipe before its writer is done. What was there before comes back,
// since the programs the process tests start would inherit an ignored SIGPIPE.
class BrokenPipesIgnored {
public:
    BrokenPipesIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &saved);
    }
    ~BrokenPipesIgnored() { ::sigaction(SIGPIPE, &saved, nullptr); }
    BrokenPipesIgnored(const BrokenPipesIgnored&) = delete;
    BrokenPipesIgnored& operator=(const BrokenPipesIgnored&) = delete;

private:
    struct sigaction saved {};
};

// A pipe that already holds the whole text, its writing end closed: a source that is no
// regular file, read through the reader thread, whose every byte has arrived before the run
// starts. Nothing then depends on when bytes arrive, so one thread's result is fixed too.
int pipeHolding(const std::string& text) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    if (text.size() > 65536) (void)::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(text.size()));
    std::size_t put = 0;
    while (put < text.size()) {
        const ssize_t n = ::write(ends[1], text.data() + put, text.size() - put);
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
    }
    ::close(ends[1]);
    if (put != text.size()) {
        ::close(ends[0]);
        return -1;
    }
    return ends[0];
}

// A pipe fed by a thread in pieces of random lengths with short pauses between some of them,
// so that the reader of a pipe meets text that arrives late and blocks cut at whatever came.
class FedPipe {
public:
    FedPipe(const std::string& text, std::uint64_t seed) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        readEnd = ends[0];
        const int writeEnd = ends[1];
        feeder = std::thread([text, seed, writeEnd] {
            std::mt19937_64 random(seed);
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t piece = std::min<std::size_t>(text.size() - at, 1 + random() % 97);
                const ssize_t n = ::write(writeEnd, text.data() + at, piece);
                if (n <= 0) break;   // the reader is gone
                at += static_cast<std::size_t>(n);
                if (random() % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
            }
            ::close(writeEnd);
        });
    }
    ~FedPipe() {
        closeReadEnd();
        if (feeder.joinable()) feeder.join();
    }
    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;

    int descriptor() const { return readEnd; }
    // After the run: a feeder still writing then fails and ends.
    void closeReadEnd() {
        if (readEnd >= 0) ::close(readEnd);
        readEnd = -1;
    }

private:
    int readEnd = -1;
    std::thread feeder;
};

std::string blocksText(const Blocks& blocks) {
    return "blocks of " + std::to_string(blocks.bytes) + " bytes, reach " + std::to_string(blocks.reach);
}

// Tiny blocks, most often a few bytes: every cut then falls next to some token.
Blocks tinyBlocks(std::mt19937_64& random) {
    Blocks blocks;
    blocks.bytes = random() % 4 == 0 ? 1 + random() % 4 : 1 + random() % 64;
    blocks.reach = random() % 4 == 0 ? 1 + random() % 3 : 1 + random() % 32;
    return blocks;
}

const int kThreadCounts[] = {2, 3, 4, 7};

// ---------------------------------------------------------------------------------------------
// The counts mode's reader, readCountsMatrix, on one thread and on many.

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

// Reads text as the program does (the same sources, the byte-order mark skipped) with the
// scanner's refills scannerBlock bytes long; on threads > 1 the values through
// readValuesOnWorkers with these blocks, on 1 through the plain reader alone.
CountsOutcome readCounts(const TempDir& dir, const std::string& text, Source source, bool decimalComma, int threads,
                         const Blocks& blocks, std::size_t scannerBlock, std::uint64_t feedSeed = 0) {
    CountsOutcome outcome;
    int descriptor = -1;
    std::unique_ptr<FedPipe> fed;
    if (source == Source::File) {
        descriptor = ::open(dir.path("in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    } else if (source == Source::Pipe) {
        descriptor = pipeHolding(text);
    } else {
        fed = std::make_unique<FedPipe>(text, feedSeed);
        descriptor = fed->descriptor();
    }
    if (descriptor < 0) {
        outcome.out = "(the test could not open its source)";
        return outcome;
    }
    {
        ColorMap colors;
        const Workers workers(threads);
        TextInput input(descriptor, decimalComma, workers, blocks, scannerBlock);
        Printed printed(dir);
        std::unique_ptr<Matrix<float>> values;
        try {
            input.scanner().skipByteOrderMark();
            values = readCountsMatrix(input, colors, "in.txt", PictureLimits(PictureFormat::Bmp, 1));
        } catch (const std::exception& error) {
            std::cout << "(threw: " << error.what() << ")" << std::endl;
        }
        printed.finish(outcome.out, outcome.err);
        if (values) {
            outcome.matrix = true;
            outcome.rows = values->getRows();
            outcome.columns = values->getColumns();
            for (int i = 0; i < outcome.rows; ++i)
                for (int j = 0; j < outcome.columns; ++j) outcome.bits.push_back(floatBits(values->get(i, j)));
        }
        outcome.low = floatBits(colors.getMinValue());
        outcome.high = floatBits(colors.getMaxValue());
    }
    if (fed) fed->closeReadEnd();
    else ::close(descriptor);
    return outcome;
}

// What the generated texts hold. Tokens: the kinds of values.
enum TokenKind : unsigned {
    kIntegers = 1u << 0,
    kShortFloats = 1u << 1,      // '%.7g' and '%.9g'
    kDoubles = 1u << 2,          // '%.17g'
    kScientific = 1u << 3,       // '%.18e'
    kLongRuns = 1u << 4,         // more than 20 digits, many longer than a block and its reach
    kSigns = 1u << 5,            // explicit signs, -0 and +0
    kRunTogether = 1u << 6,      // "1-2", "1e5-3", "1.5.25": more than one value in a token
    kExtremes = 1u << 7,         // beyond the float range, subnormal, at its edge
    kZeros = 1u << 8,            // zeros of both signs spelt every way, now and then 1 or -1: ends among equals
    kAllTokens = (1u << 9) - 1,
};

// Twists: what else the texts do.
enum Twist : unsigned {
    kBadTokens = 1u << 0,        // a token that is no number, somewhere
    kNulBytes = 1u << 1,
    kLineEnds = 1u << 2,         // CRLF, lone CR, tabs, vertical tabs, form feeds
    kBlankRuns = 1u << 3,        // runs of blank lines
    kByteOrderMark = 1u << 4,
    kDecimalComma = 1u << 5,
    kTextAfter = 1u << 6,        // more text after the last value needed
    kTooFew = 1u << 7,           // fewer values than the counts ask for
    kWrongCounts = 1u << 8,      // swapped counts, counts too small
    kAllTwists = (1u << 9) - 1,
};

std::string digitsOf(std::mt19937_64& random, std::size_t count) {
    std::string digits;
    for (std::size_t k = 0; k < count; ++k) digits += static_cast<char>('0' + random() % 10);
    return digits;
}

float anyFloat(std::mt19937_64& random) {
    if (random() % 2) return static_cast<float>(static_cast<double>(random() % 2000001) / 1000.0 - 1000.0);
    for (;;) {
        const std::uint32_t bits = static_cast<std::uint32_t>(random());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f)) return f;
    }
}

double anyDouble(std::mt19937_64& random) {
    if (random() % 2) return static_cast<double>(random() % 20000001) / 7.0 - 1.0e6;
    for (;;) {
        const std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) return d;
    }
}

std::string makeToken(std::mt19937_64& random, unsigned kinds) {
    std::vector<unsigned> offered;
    for (unsigned bit = 1; bit < (1u << 9); bit <<= 1)
        if (kinds & bit) offered.push_back(bit);
    switch (offered[random() % offered.size()]) {
    case kIntegers:
        if (random() % 4 == 0) return std::string(random() % 3, '0') + std::to_string(random() % 10);
        return std::to_string(static_cast<long long>(random() % 2000001) - 1000000);
    case kShortFloats: return printed(random() % 2 ? "%.7g" : "%.9g", static_cast<double>(anyFloat(random)));
    case kDoubles: return printed("%.17g", anyDouble(random));
    case kScientific: return printed("%.18e", anyDouble(random));
    case kLongRuns: {
        // Beyond a block of up to 64 bytes and its reach of up to 32, often.
        std::string run = digitsOf(random, 21 + random() % 170);
        if (random() % 3 == 0) run.insert(random() % run.size(), ".");
        if (random() % 4 == 0) run = "0." + std::string(random() % 60, '0') + run.substr(0, 1 + random() % 20);
        if (random() % 3 == 0) run += (random() % 2 ? "e-" : "e") + std::to_string(random() % 40);
        if (random() % 4 == 0) run.insert(0, random() % 2 ? "-" : "+");
        return run;
    }
    case kSigns: {
        static const char* const zeros[] = {"-0", "+0", "0", "-0.0", "0.0e5", "-0e-3", "+.0"};
        if (random() % 3 == 0) return zeros[random() % 7];
        return (random() % 2 ? "-" : "+") + std::to_string(random() % 1000) + (random() % 2 ? ".5" : "");
    }
    case kRunTogether: {
        static const char* const together[] = {"1-2", "3+4", "1e5-3", "1.5.25", "-1-1-1", ".5.5", "2E+2+2", "7.e1-.5",
                                               "0-0", "1e-5+1e+5"};
        return together[random() % 10];
    }
    case kZeros: {
        static const char* const zeros[] = {"-0", "+0", "0", "-0.0", "0.0e5", "-0e-3", "+.0", "-.0", "00", "-1e-999"};
        return random() % 6 == 0 ? (random() % 2 ? "1" : "-1") : zeros[random() % 10];
    }
    default: {   // kExtremes
        static const char* const extremes[] = {
            "1e39", "-1e39", "1e400", "-1e-400", "1e-50", "1e-45", "1.4e-45", "7e-46", "3.4028235e38",
            "3.40282356779733661637539395458142568448e38", "3.4028236e38", "-3.4028235e38", "1.17549435e-38",
            "2e-38", "1e-310", "4.9e-324", "179769313486231570000000000000000000000000000000000000000000000000"};
        return extremes[random() % 17];
    }
    }
}

std::string badToken(std::mt19937_64& random, bool decimalComma) {
    // "\xEF\xBB\xBF\x35" is a byte-order mark that is not the first thing in the text, then a 5.
    static const char* const bad[] = {"abc", "1e+x", "--3", "+", "-", ".", "e5", "0x10", "inf", "nan", "x",
                                      "\xEF\xBB\xBF\x35", "#", "1e", "+-1", "\x80", "1,5"};
    // With decimal commas "1,5" is a value.
    return bad[random() % (decimalComma ? 16 : 17)];
}

struct GeneratedText {
    std::string text;
    bool decimalComma = false;
};

// A counts-mode text: counts, then values laid out in lines of one of several shapes, with the
// token kinds and twists asked for, from a seed.
GeneratedText countsText(std::uint64_t seed, unsigned kinds, unsigned twists) {
    std::mt19937_64 random(seed);
    const auto chance = [&](unsigned twist, unsigned oneIn) { return (twists & twist) && random() % oneIn == 0; };
    GeneratedText generated;
    generated.decimalComma = chance(kDecimalComma, 1);
    const int most = kinds & kLongRuns ? 6 : 10;
    int rows = 1 + static_cast<int>(random() % most), columns = 1 + static_cast<int>(random() % most);
    if (random() % 40 == 0) rows = 0;
    const std::uint64_t cells = std::uint64_t(rows) * std::uint64_t(columns);

    const bool oddEnds = chance(kLineEnds, 1);
    const std::string fileEnd = oddEnds ? std::vector<std::string>{"\n", "\r\n", "\r"}[random() % 3] : "\n";
    const auto lineEnd = [&] {
        if (!oddEnds || random() % 2) return fileEnd;
        static const char* const ends[] = {"\n", "\r\n", "\r", " \n", "\t\r\n", "\r\r\n"};
        return std::string(ends[random() % 6]);
    };
    const auto gap = [&] {
        if (!oddEnds || random() % 3) return std::string(" ");
        static const char* const gaps[] = {"\t", "  ", " \t", "\v", "\f", "\t\t "};
        return std::string(gaps[random() % 6]);
    };

    // The values: as many as the counts ask for, or fewer, or more.
    std::uint64_t count = cells;
    if (chance(kTooFew, 1) && cells > 0) count = cells - 1 - random() % cells;
    std::vector<std::string> tokens;
    for (std::uint64_t k = 0; k < count; ++k) tokens.push_back(makeToken(random, kinds));
    if (chance(kBadTokens, 1) && !tokens.empty()) tokens[random() % tokens.size()] = badToken(random, generated.decimalComma);
    if (generated.decimalComma)
        for (std::string& token : tokens)
            for (char& c : token)
                if (c == '.') c = ',';

    // The counts, usually right; swapped, or too small, where asked for.
    int countedRows = rows, countedColumns = columns;
    int perLine = columns;
    if (chance(kWrongCounts, 1) && rows > 0) {
        switch (random() % 3) {
        case 0: std::swap(countedRows, countedColumns); break;   // lines of `columns` values, counts the other way
        case 1: countedRows = std::max(1, rows - 1 - static_cast<int>(random() % rows)); break;
        default: countedColumns = 1 + static_cast<int>(random() % columns); break;
        }
    }
    // How the values are laid out: rows a line, all on one line, one a line, or lines of any length.
    const int layout = static_cast<int>(random() % 6);
    if (layout == 3) perLine = 1 << 30;
    else if (layout == 4) perLine = 1;

    std::string& text = generated.text;
    if (chance(kByteOrderMark, 2)) text += "\xEF\xBB\xBF";
    switch (random() % 6) {
    case 0: text += std::to_string(countedRows) + lineEnd() + std::to_string(countedColumns) + lineEnd(); break;
    case 1: text += std::to_string(countedRows) + gap() + std::to_string(countedColumns) + gap(); break;   // values on the counts line
    case 2: text += "+" + std::to_string(countedRows) + " 0" + std::to_string(countedColumns) + lineEnd(); break;
    default: text += std::to_string(countedRows) + gap() + std::to_string(countedColumns) + lineEnd(); break;
    }
    int onLine = 0;
    const int randomLine = 1 + static_cast<int>(random() % (2 * columns));
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        text += tokens[k];
        ++onLine;
        const bool last = k + 1 == tokens.size();
        const int lineLength = layout == 5 ? randomLine : perLine;
        if (onLine >= lineLength || last) {
            onLine = 0;
            text += lineEnd();
            if (chance(kBlankRuns, 4)) {
                for (int blank = 1 + static_cast<int>(random() % 4); blank > 0; --blank)
                    text += (random() % 2 ? "" : " \t") + lineEnd();
            }
        } else {
            text += gap();
        }
    }
    if (layout == 2 && !text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        // No line end after the last value.
        while (!text.empty() && std::string(" \t\n\v\f\r").find(text.back()) != std::string::npos) text.pop_back();
    }
    if (chance(kTextAfter, 1)) {
        static const char* const after[] = {"end of data\n", "# 1 2 3\n", "1 2 3\n", "4", "\n\n   \n", "x 5\n",
                                            "", "-\n", "1e400 -0\n", "\r\r\r9"};
        const std::size_t which = random() % 10;
        text += which == 6 ? std::string("\0 7", 3) : std::string(after[which]);   // a NUL byte, then a number
    }
    if (chance(kNulBytes, 1)) {
        const std::size_t valuesStart = text.find_first_of(" \t\n\r\v\f") + 1;
        const std::size_t at = valuesStart + random() % (text.size() - valuesStart + 1);
        if (random() % 2) text.insert(at, 1, '\0');
        else if (at < text.size()) text[at] = '\0';
    }
    return generated;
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
                const Blocks blocks = tinyBlocks(random);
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
                const Blocks blocks{bytes, reach};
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
        TempDir dir;
        const std::size_t scannerBlock = random() % 2 ? TextScanner::kDefaultBlockBytes : 1 + random() % 64;
        const CountsOutcome one = readCounts(dir, text, Source::FedPipe, false, 1, {}, scannerBlock, seed + 1);
        for (const int threads : kThreadCounts) {
            const Blocks blocks = tinyBlocks(random);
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

// ---------------------------------------------------------------------------------------------
// Whole conversions, run in this process by runConversion, as main runs them.

enum class Input { File, StandardInput };
enum class Output { File, Fifo };

const char* inputName(Input input) { return input == Input::File ? "a file" : "standard input, a pipe"; }
const char* outputName(Output output) { return output == Output::File ? "a file" : "a FIFO"; }

// Everything a run gives: its exit status, what it printed, and the picture.
struct RunOutcome {
    int status = -1;
    std::string out, err, picture;
};

std::string difference(const RunOutcome& many, const RunOutcome& one) {
    if (many.status != one.status)
        return "exit status " + std::to_string(many.status) + " where one thread gave " + std::to_string(one.status);
    if (many.out != one.out) return "standard output\n  " + shown(many.out) + "\nwhere one thread printed\n  " + shown(one.out);
    if (many.err != one.err) return "standard error\n  " + shown(many.err) + "\nwhere one thread printed\n  " + shown(one.err);
    if (many.picture != one.picture) {
        const ::testing::AssertionResult same = sameBytes("many threads", "one thread", many.picture, one.picture);
        return std::string("a different picture: ") + same.message();
    }
    return "";
}

// Reads what a run writes to a FIFO, on a thread of its own. The FIFO is the run's output, so
// the picture goes out in order, as to a pipe.
class FifoReader {
public:
    explicit FifoReader(std::string path) : path(std::move(path)) {
        reader = std::thread([this] { received = readFile(this->path); });
    }
    // After the run: a reader still waiting for a writer (the run failed before it opened its
    // output) gets one with nothing to say.
    std::string finish() {
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        reader.join();
        return received;
    }
    ~FifoReader() {
        if (reader.joinable()) finish();
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

private:
    std::string path;
    std::string received;
    std::thread reader;
};

// Converts the text (already in dir as in.txt) with these options, from a file or from
// standard input as a pipe that holds it all, to a file or a FIFO.
RunOutcome convertHere(const TempDir& dir, const std::string& text, Options options, Input input, Output output,
                       const ReadBlocks& blocks, const PngPieces& pngPieces = {}) {
    RunOutcome outcome;
    const std::string inPath = dir.path("in.txt"), picturePath = dir.path("picture"), fifoPath = dir.path("fifo");
    int pipeEnd = -1;
    if (input == Input::File) {
        options.input = inPath.c_str();
    } else {
        options.input = "-";
        pipeEnd = pipeHolding(text);
        if (pipeEnd < 0) {
            outcome.out = "(the test could not fill a pipe)";
            return outcome;
        }
    }
    std::unique_ptr<FifoReader> fifo;
    if (output == Output::File) {
        options.output = picturePath.c_str();
    } else {
        struct stat info {};
        if (::stat(fifoPath.c_str(), &info) != 0 && ::mkfifo(fifoPath.c_str(), 0600) != 0) {
            outcome.out = "(the test could not make a FIFO)";
            return outcome;
        }
        options.output = fifoPath.c_str();
        fifo = std::make_unique<FifoReader>(fifoPath);
    }
    {
        std::unique_ptr<StandardInputFrom> standardInput;
        if (pipeEnd >= 0) standardInput = std::make_unique<StandardInputFrom>(pipeEnd);
        Printed printed(dir);
        outcome.status = runConversion(options, blocks, pngPieces);
        printed.finish(outcome.out, outcome.err);
    }
    if (pipeEnd >= 0) ::close(pipeEnd);
    outcome.picture = fifo ? fifo->finish() : readFile(picturePath);
    return outcome;
}

ReadBlocks tinyReadBlocks(std::mt19937_64& random) {
    ReadBlocks blocks;
    blocks.values = tinyBlocks(random);
    blocks.rows = tinyBlocks(random);
    return blocks;
}

std::string blocksText(const ReadBlocks& blocks) {
    return "values in " + blocksText(blocks.values) + "; rows in " + blocksText(blocks.rows);
}

#if defined(HEATMAP_PNG) && HEATMAP_PNG
constexpr bool kPng = true;
#else
constexpr bool kPng = false;
#endif

// Runs text with options on one thread and on each of kThreadCounts, from a file and from
// standard input, to a file or a FIFO; reports the first difference. False when there was one.
bool convertsAsOneThreadDoes(const std::string& text, const Options& options, std::mt19937_64& random,
                             const std::string& about) {
    TempDir dir;
    dir.write("in.txt", text);
    // A PNG file's bytes depend on its pieces, so the one-thread run has the same tiny ones.
    const PngPieces pngPieces{1 + static_cast<std::size_t>(random() % 64)};
    for (const Input input : {Input::File, Input::StandardInput}) {
        const Output output = random() % 2 ? Output::File : Output::Fifo;
        Options single = options;
        single.threads = 1;
        const RunOutcome one = convertHere(dir, text, single, input, output, {}, pngPieces);
        for (const int threads : kThreadCounts) {
            Options many = options;
            many.threads = threads;
            const ReadBlocks blocks = tinyReadBlocks(random);
            const std::string differs = difference(convertHere(dir, text, many, input, output, blocks, pngPieces), one);
            if (differs.empty()) continue;
            ADD_FAILURE() << about << " from " << inputName(input) << " to " << outputName(output) << " on " << threads
                          << " threads, " << blocksText(blocks) << ", PNG pieces of " << pngPieces.filteredBytes
                          << " bytes:\n  " << shown(text) << "\ngives " << differs;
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

// A table as people and programs write them, from a seed: a delimiter, or blanks; now and then
// a byte-order mark, lines to skip, a header, labels, comments, blank lines, quoted fields,
// padding, missing values, infinities, decimal commas, any line ends, a last line without one;
// and, in some, a ragged row, a field that is no value or a NUL byte.
struct GeneratedTable {
    std::string text;
    TextFormat format;
};

GeneratedTable tableText(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    GeneratedTable table;
    TextFormat& format = table.format;
    static const char delimiters[] = {',', ';', '\t', ' ', '|'};
    const char delimiter = delimiters[random() % 5];
    if (delimiter == '|' || random() % 3 == 0) format.delimiter = delimiter;
    format.decimalComma = delimiter != ',' && random() % 4 == 0;
    const bool blanks = delimiter == ' ';
    const int columns = 1 + static_cast<int>(random() % 8), rows = 1 + static_cast<int>(random() % 14);
    const std::string fileEnd = std::vector<std::string>{"\n", "\r\n", "\r"}[random() % 3];
    const bool mixedEnds = random() % 4 == 0;
    const auto lineEnd = [&] { return mixedEnds ? std::vector<std::string>{"\n", "\r\n", "\r"}[random() % 3] : fileEnd; };
    // Blanks as separators hold no tab: a tab in the first data line makes it a tab-separated table.
    const auto separator = [&] { return blanks ? std::string(random() % 4 ? " " : "   ") : std::string(1, delimiter); };
    const auto number = [&] {
        std::string token = makeToken(random, kIntegers | kShortFloats | kDoubles | kScientific | kSigns |
                                                  (random() % 20 == 0 ? unsigned(kLongRuns) : 0u));
        if (format.decimalComma)
            for (char& c : token)
                if (c == '.') c = ',';
        return token;
    };
    const bool allMissing = random() % 30 == 0;
    const auto field = [&] {
        switch (allMissing ? 1 : random() % 24) {
        case 0: return std::string(blanks ? "NA" : "");
        case 1: {
            static const char* const missing[] = {"NA", "nan", "N/A", "NaN", "-nan", "na", "+NAN"};
            return std::string(missing[random() % 7]);
        }
        case 2: {
            static const char* const infinities[] = {"inf", "-Infinity", "+INF", "-inf"};
            return std::string(infinities[random() % 4]);
        }
        case 3: return "\"" + number() + "\"";
        case 4: return blanks ? number() : " " + number() + (random() % 2 ? " " : "");
        default: return number();
        }
    };

    std::string& text = table.text;
    if (random() % 8 == 0) text += "\xEF\xBB\xBF";
    if (random() % 6 == 0) {
        format.skipRows = 1 + random() % 2;
        for (std::uint64_t k = 0; k < format.skipRows; ++k) text += (k == 0 ? "exported 2024-01-01 1 2 3" : "x;y") + lineEnd();
    }
    const bool labels = random() % 5 == 0;
    if (labels) format.skipColumns = 1;
    if (random() % 2) {
        if (labels) text += "id" + separator();
        for (int j = 0; j < columns; ++j) {
            // A quoted name may hold a blank, except where blanks separate the fields.
            text += random() % 3 ? "c" + std::to_string(j) : "\"col" + std::string(blanks ? "_" : " ") + std::to_string(j) + "\"";
            text += j + 1 < columns ? separator() : lineEnd();
        }
    }
    const int raggedRow = random() % 12 == 0 ? static_cast<int>(random() % rows) : -1;
    const int badRow = random() % 12 == 0 ? static_cast<int>(random() % rows) : -1;
    for (int i = 0; i < rows; ++i) {
        if (random() % 7 == 0) text += random() % 2 ? "# a comment, 1 2 3" + lineEnd() : lineEnd();
        if (labels) text += "r" + std::to_string(i) + separator();
        const int fields = i == raggedRow ? (random() % 2 && columns > 1 ? columns - 1 : columns + 1) : columns;
        const int bad = i == badRow ? static_cast<int>(random() % fields) : -1;
        for (int j = 0; j < fields; ++j) {
            if (j == bad) {
                static const char* const notValues[] = {"4 kg", "abc", "1.2.3", "--1", "0x1F", "1e"};
                text += blanks ? "abc" : notValues[random() % 6];
            } else {
                text += field();
            }
            if (j + 1 < fields) text += separator();
        }
        if (i + 1 < rows || random() % 3) text += lineEnd();   // a last line without a line end in some
    }
    if (random() % 20 == 0) text.insert(text.size() / 2 + random() % (text.size() / 2 + 1), 1, '\0');
    return table;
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
        if (!convertsAsOneThreadDoes(table.text, options, random, about)) ++failures;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ConversionsOnWorkers, ::testing::Range(0, kBatches));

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
    const RunOutcome one = convertHere(dir, text, options, Input::File, Output::File, {});
    ASSERT_EQ(one.status, 0) << one.out;
    const std::uint64_t lines = std::uint64_t(c.rows) * std::uint64_t(c.pixelsPerCell);
    ASSERT_EQ(one.picture.size(), 54 + lines * paddedRowBytes(c.columns * c.pixelsPerCell));
    for (const Output output : {Output::File, Output::Fifo}) {
        for (const int threads : {2, 3, 7}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, to " << outputName(output));
            options.threads = threads;
            const RunOutcome many = convertHere(dir, text, options, Input::File, output, {});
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
    const RunOutcome one = convertHere(dir, text, options, Input::File, Output::File, {}, pieces);
    ASSERT_EQ(one.status, 0) << one.out;
    ASSERT_EQ(one.picture.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    for (const Output output : {Output::File, Output::Fifo}) {
        for (const int threads : {2, 3, 7}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, to " << outputName(output));
            options.threads = threads;
            const RunOutcome many = convertHere(dir, text, options, Input::File, output, {}, pieces);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.out, one.out);
            EXPECT_EQ(many.err, one.err);
            EXPECT_PRED_FORMAT2(sameBytes, many.picture, one.picture);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, PngOnWorkers, ::testing::ValuesIn(kPngCases), CaseName());
#endif

// ---------------------------------------------------------------------------------------------
// The program as a process, on a text of more than 3 MiB: several blocks of the real size, a
// picture of two bands. Every way of giving the thread count, to a file, to standard output
// and from standard input, gives the bytes, messages and status of -j 1.

// 760 x 700 values, most with 7 significant digits, some lines ending in CRLF.
std::string largeText() {
    const int rows = 760, columns = 700;
    std::string text = std::to_string(rows) + " " + std::to_string(columns) + "\n";
    text.reserve(std::size_t(rows) * columns * 12);
    char value[32];
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            std::snprintf(value, sizeof value, "%.7g", std::sin(i * 0.013) * std::cos(j * 0.021) * 1000.0 + (i ^ j) % 7);
            text += value;
            text += j + 1 < columns ? " " : i % 3 ? "\n" : "\r\n";
        }
    }
    return text;
}

class LargeText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        dir->write("in.txt", largeText());
        reference = new RunResult(runProgram({"-j", "1", dir->path("in.txt"), dir->path("one.bmp")}, dir->path("one.bmp")));
    }
    static void TearDownTestSuite() {
        delete reference;
        delete dir;
    }
    void SetUp() override {
        ASSERT_GT(readFile(dir->path("in.txt")).size(), std::size_t(3) << 20);
        ASSERT_EQ(reference->exitCode, 0) << reference->out;
        ASSERT_EQ(reference->err, "");
    }

    static TempDir* dir;
    static RunResult* reference;   // -j 1, from the file to a file
};

TempDir* LargeText::dir = nullptr;
RunResult* LargeText::reference = nullptr;

TEST_F(LargeText, ToAFileWhateverTheThreadCountAndHowItIsGiven) {
    const std::vector<std::vector<std::string>> options = {{"-j", "4"}, {}, {"--threads=1"}, {"-j4"}, {"--threads", "3"}};
    for (const std::vector<std::string>& given : options) {
        SCOPED_TRACE(::testing::Message() << (given.empty() ? "no -j" : given[0]) << (given.size() > 1 ? " " + given[1] : ""));
        std::vector<std::string> args = given;
        args.push_back(dir->path("in.txt"));
        args.push_back(dir->path("many.bmp"));
        const RunResult run = runProgram(args, dir->path("many.bmp"));
        EXPECT_EQ(run.exitCode, reference->exitCode);
        EXPECT_EQ(run.out, reference->out);
        EXPECT_EQ(run.err, reference->err);
        EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, reference->outputBytes);
    }
}

// A thread that writes text into a pipe and closes it; SIGPIPE blocked on it alone, so that a
// run that stops reading early makes the write fail without ending the test or changing what
// the programs it starts inherit.
std::thread feeding(int writeEnd, const std::string& text) {
    return std::thread([writeEnd, &text] {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(writeEnd, text.data() + at, std::min<std::size_t>(text.size() - at, 100000));
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(writeEnd);
    });
}

TEST_F(LargeText, ToStandardOutputAFileOrAPipe) {
    ASSERT_EQ(::mkfifo(dir->path("stdout.fifo").c_str(), 0600), 0);
    for (const char* threads : {"1", "4", ""}) {
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "-j " << threads << (pipe ? ", to a pipe" : ", to a file"));
            std::vector<std::string> args;
            if (*threads) args = {"-j", threads};
            args.push_back(dir->path("in.txt"));
            args.push_back("-");
            ChildSetup setup;
            setup.standardOutput = pipe ? dir->path("stdout.fifo") : dir->path("stdout.bmp");
            std::string received;
            std::thread reader;
            if (pipe) reader = std::thread([&] { received = readFile(dir->path("stdout.fifo")); });
            const RunResult run = runProgram(args, setup, "");
            if (pipe) reader.join();
            else received = readFile(dir->path("stdout.bmp"));
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.err, reference->out);   // with the picture on standard output, the messages go to standard error
            EXPECT_PRED_FORMAT2(sameBytes, received, reference->outputBytes);
        }
    }
}

TEST_F(LargeText, FromStandardInputAFileOrAPipe) {
    const std::string text = readFile(dir->path("in.txt"));
    for (const char* threads : {"1", "4", ""}) {
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "-j " << threads << (pipe ? ", from a pipe" : ", from a file"));
            std::vector<std::string> args;
            if (*threads) args = {"-j", threads};
            args.push_back("-");
            args.push_back(dir->path("from-input.bmp"));
            ChildSetup setup;
            int ends[2] = {-1, -1};
            std::thread writer;
            if (pipe) {
                ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
                setup.standardInputDescriptor = ends[0];
                writer = feeding(ends[1], text);
            } else {
                setup.standardInput = dir->path("in.txt");
            }
            RunningProgram program(args, setup);
            if (pipe) ::close(ends[0]);
            const RunResult run = program.wait(dir->path("from-input.bmp"));
            if (pipe) writer.join();
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out, reference->out);
            EXPECT_EQ(run.err, reference->err);
            EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, reference->outputBytes);
        }
    }
}

}  // namespace
