// Fuzzes what -j promises: the whole conversion, run in-process on one thread with the usual
// blocks and on four threads with tiny ones, gives the same picture bytes, the same standard
// output and standard error, and the same exit status. Every input is converted in the counts
// mode, as a table and now and then as triplets (an .npy file, a Matrix Market file and gzip
// or zstd data are known by their content in every mode) from a regular file, which the
// workers read at their own offsets, or through the thread that decompresses it; some
// inputs also from a pipe on standard input, which one more thread reads in order and hands on
// in blocks cut where the writer pauses. A pipe's run must also agree with the file's, but for
// the input's name in the messages and two warnings that look ahead only as far as the text
// has arrived: how the text arrives is no more part of the result than the threads are. The
// options, the blocks' sizes and how the pipe is written come from a hash of the input, so that
// a mutation of any byte may change them; half the inputs are converted with --fit into a box
// of a few pixels, with any reduction, and some transposed or upside down. The runs and the
// pipe's writer are the tests' own (tests/support/InProcess.h and Pipes.h).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Conversion.h"
#include "support/InProcess.h"
#include "support/Pipes.h"
#include "input/bytes/Decompressors.h"
#include "input/bytes/InputKind.h"
#include "input/bytes/MemorySources.h"
#include "input/formats/NpyReader.h"
#include "input/numbers/TextScanner.h"

// Where the sanitizers write their reports; weak, so that the replay builds without them.
extern "C" void __sanitizer_set_report_fd(void* descriptor) __attribute__((weak));

namespace {

// The small shapes keep a run fast; the size limits are tested elsewhere.
constexpr std::uint64_t kMostCells = 4096;
// A table has at most a cell for every byte or so (and a ragged row is refused): this bounds it.
constexpr std::size_t kMostTableBytes = 4096;

std::string directory;        // this process's own, made once
int reportDescriptor = 2;     // the standard error of the fuzzer, while descriptor 2 is captured

std::string pathOf(const char* name) { return directory + "/" + name; }

void report(const std::string& text) {
    const char* p = text.data();
    for (std::size_t left = text.size(); left > 0;) {
        const ssize_t n = ::write(reportDescriptor, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

[[noreturn]] void fail(const std::string& what) {
    report(what + "\n");
    std::abort();
}

// The same conversion as main runs it, with these arguments, in this process. A failure of
// the harness itself (a pipe, the capture files) is reported as a failure of the target.
InProcessRun convert(const std::vector<std::string>& arguments, const ReadBlocks& blocks, const std::string* piped,
                     PipeFeed feed) {
    InProcessSetup setup;
    setup.directory = directory;
    setup.standardInput = piped;
    setup.feed = feed;
    try {
        return runInProcess(arguments, blocks, setup);
    } catch (const std::exception& error) {
        fail(std::string("the harness failed: ") + error.what());
    }
}

// The bytes for a report: printable ones as they are, others escaped, long ones shortened.
std::string shown(const std::string& bytes) {
    std::string text;
    for (std::size_t k = 0; k < bytes.size() && k < 2000; ++k) {
        const unsigned char c = static_cast<unsigned char>(bytes[k]);
        if (c == '\n' || (c >= 32 && c < 127 && c != '\\')) {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    if (bytes.size() > 2000) text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

// The first offset where two strings differ.
std::size_t firstDifference(const std::string& a, const std::string& b) {
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    return k;
}

// Fails, saying how, where two runs that must agree do not: `what` says which runs and how they
// were made, first and second what each is.
void compare(const InProcessRun& a, const InProcessRun& b, const std::string& what, const char* first, const char* second) {
    std::string differences;
    const std::string onA = std::string(" ") + first, onB = std::string(" ") + second;
    if (a.status != b.status)
        differences += "exit status: " + std::to_string(a.status) + onA + ", " + std::to_string(b.status) + onB + "\n";
    if (a.out != b.out)
        differences += "standard output" + onA + ":\n" + shown(a.out) + "\n" + second + ":\n" + shown(b.out) + "\n";
    if (a.err != b.err)
        differences += "standard error" + onA + ":\n" + shown(a.err) + "\n" + second + ":\n" + shown(b.err) + "\n";
    if (a.pictureExists != b.pictureExists)
        differences += "the picture exists" + (a.pictureExists ? onA : onB) + " only\n";
    else if (a.picture != b.picture)
        differences += "the picture: " + std::to_string(a.picture.size()) + " bytes" + onA + ", " +
                       std::to_string(b.picture.size()) + onB + ", first different at byte " +
                       std::to_string(firstDifference(a.picture, b.picture)) + "\n";
    if (differences.empty()) return;
    fail(what + ":\n" + differences + "standard output" + onA + ":\n" + shown(a.out) + "\nstandard error" + onA +
         ":\n" + shown(a.err));
}

// What a run from the file would show had it read standard input: the messages name the input.
// Only the first time on each line: a message names the input before any text of the input it
// quotes, and that text may hold the name too (the fuzzer learns it from this very search).
InProcessRun asFromStandardInput(InProcessRun outcome, const std::string& input) {
    for (std::string* text : {&outcome.out, &outcome.err}) {
        for (std::size_t line = 0; line < text->size();) {
            std::size_t end = text->find('\n', line);
            if (end == std::string::npos) end = text->size();
            const std::size_t at = text->find(input, line);
            if (at != std::string::npos && at + input.size() <= end) {
                text->replace(at, input.size(), "standard input");
                end = end - input.size() + std::strlen("standard input");
            }
            line = end + 1;
        }
    }
    return outcome;
}

// Two warnings look ahead past the values the counts ask for, and on a pipe only at the text
// that has arrived, since the run must not wait for text it does not need: there either may be
// left out. Takes those lines out of outcome's standard error, and returns them.
std::vector<std::string> takeLookAheadWarnings(InProcessRun& outcome) {
    std::vector<std::string> taken;
    std::string kept;
    std::istringstream lines(outcome.err);
    for (std::string line; std::getline(lines, line);) {
        const bool lookAhead = line.rfind("Warning: ", 0) == 0 &&
                               (line.find("but the text holds more") != std::string::npos ||
                                line.find("are the counts swapped or wrong?") != std::string::npos);
        if (lookAhead) taken.push_back(line);
        else kept += line + "\n";   // a last line without its line break gains one, on both sides alike
    }
    outcome.err = kept;
    return taken;
}

// A bad field's text as a message quotes it, with its commas as points: with decimal commas a
// file's field is quoted as the file holds it, read again, but a pipe's only as it was read,
// its commas made points.
std::string withBadFieldsInPoints(std::string text) {
    for (std::size_t line = text.find("Not a value at "); line != std::string::npos;
         line = text.find("Not a value at ", line + 1)) {
        const std::size_t quote = text.find(": '", line);
        const std::size_t end = text.find('\n', line);
        for (std::size_t k = quote; quote != std::string::npos && k < std::min(end, text.size()); ++k)
            if (text[k] == ',') text[k] = '.';
    }
    return text;
}

// A run from the pipe against the run from the file, named as standard input: the same in
// everything but the look-ahead warnings, which the pipe's may leave out but never invent, and
// a bad field's decimal commas (see withBadFieldsInPoints).
void compareWithPipe(const InProcessRun& fromFile, const InProcessRun& fromPipe, const std::string& what) {
    InProcessRun file = fromFile, pipe = fromPipe;
    file.out = withBadFieldsInPoints(file.out);
    pipe.out = withBadFieldsInPoints(pipe.out);
    file.err = withBadFieldsInPoints(file.err);
    pipe.err = withBadFieldsInPoints(pipe.err);
    const std::vector<std::string> fileWarnings = takeLookAheadWarnings(file);
    for (const std::string& warning : takeLookAheadWarnings(pipe))
        if (std::find(fileWarnings.begin(), fileWarnings.end(), warning) == fileWarnings.end())
            fail(what + ":\nfrom the pipe only: " + shown(warning) + "\nstandard error from the file:\n" + shown(file.err));
    compare(file, pipe, what, "from the file", "from the pipe");
}

// FNV-1a, every byte counts, so that any mutation may change the choices; then mixed, since
// FNV's low bits, which choose the options, depend on the bytes' low bits alone.
std::uint64_t hashOf(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t k = 0; k < size; ++k) hash = (hash ^ data[k]) * 1099511628211ull;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    return hash ^ (hash >> 33);
}

// Whether the counts at the start of the text ask for few enough cells to convert quickly. Text
// whose counts do not read as counts is cheap: the program stops at them.
bool fewCountedCells(const std::string& text) {
    std::istringstream in(text);
    TextScanner scanner(in, 4096);
    scanner.skipByteOrderMark();
    const std::optional<std::int64_t> rows = scanner.readInteger();
    if (!rows || *rows < 0) return true;
    const std::optional<std::int64_t> columns = scanner.readInteger();
    if (!columns || *columns < 0) return true;
    return std::uint64_t(*rows) <= kMostCells && std::uint64_t(*columns) <= kMostCells &&
           std::uint64_t(*rows) * std::uint64_t(*columns) <= kMostCells;
}

// The content the program reads: the text, or as much of its decompressed stream as a run
// could make of it here (a megabyte; a stream that fails ends what is taken of it).
std::string contentOf(const std::string& text) {
    const Compression compression = compressionOf(firstBytesOf(text));
    MemorySource source(text.data(), text.data() + text.size());
    const std::unique_ptr<DecompressingSource> decompressed = makeDecompressingSource(compression, source);
    if (!decompressed) return text;
    std::string content(std::size_t(1) << 20, '\0');
    std::size_t got = 0;
    try {
        for (std::size_t n; got < content.size() && (n = decompressed->read(&content[got], content.size() - got)) > 0;)
            got += n;
    } catch (const ReadError&) {
    }
    content.resize(got);
    return content;
}

// Whether the content, in whichever format it is, makes a picture of few enough cells to
// convert quickly, so that a harness of small inputs bounds its memory: an .npy or a Matrix
// Market file's shape, a counts text's counts. A table holds no more cells than bytes.
bool fewCells(const std::string& content) {
    const std::string_view first = firstBytesOf(content);
    if (kindOf(first) == InputKind::Npy) {
        MemorySource source(content.data(), content.data() + content.size());
        try {
            std::uint64_t cells = 1;
            for (const std::uint64_t length : readNpyHeader(NpyBytes::inOrderFrom(source), 0).shape)
                if (length != 0 && (cells *= length) > kMostCells) return false;
        } catch (const ReadError&) {
        }
        return true;
    }
    if (kindOf(first) == InputKind::MatrixMarket) {
        std::istringstream in(content);
        TextScanner scanner(in, 4096);
        scanner.skipLine();   // the banner; a comment line is no count, and costs nothing
        const std::optional<std::int64_t> rows = scanner.readInteger(), columns = scanner.readInteger();
        return !rows || !columns || *rows < 0 || *columns < 0 ||
               (std::uint64_t(*rows) <= kMostCells && std::uint64_t(*columns) <= kMostCells &&
                std::uint64_t(*rows) * std::uint64_t(*columns) <= kMostCells);
    }
    return fewCountedCells(content);
}

// Whether a run writes a PNG file, from the input's hash, where the build can.
bool writesPng(std::uint64_t hash) {
#if defined(HEATMAP_PNG) && HEATMAP_PNG
    return hash & 16;
#else
    (void)hash;
    return false;
#endif
}

// The options an input runs with, from its hash.
std::vector<std::string> optionsOf(std::uint64_t hash) {
    std::vector<std::string> options;
    if (hash & 2) options.push_back("--decimal-comma");
    // Half the inputs fit a box of a few pixels a side: most are reduced into bins, whose parts
    // the workers make of their blocks and must add in text order; a few are enlarged.
    const bool fit = hash & 32;
    if (fit) {
        const char* reductions[] = {"mean", "max", "min", "sum"};
        options.push_back("--fit=" + std::to_string(1 + (hash >> 40) % 8) + "x" + std::to_string(1 + (hash >> 44) % 8));
        options.push_back(std::string("--reduce=") + reductions[(hash >> 48) % 4]);
    }
    if (hash & 64) options.push_back("--transpose");
    if (hash & 128) options.push_back("--origin=lower");
    if ((hash & 4) && !fit) options.push_back("--scale=2");
    if (hash & 8) options.push_back("--log");   // cells become missing: the palette has one more colour
    if (writesPng(hash)) options.push_back("--format=png");
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_threads.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    directory = pattern;
    std::atexit([] { std::filesystem::remove_all(directory); });
    // A writer whose reader has gone is told so by EPIPE; the signal would end the fuzzer.
    std::signal(SIGPIPE, SIG_IGN);
    // While descriptor 2 is captured, a sanitizer's report must still reach the fuzzer's log.
    reportDescriptor = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (reportDescriptor < 0) reportDescriptor = 2;
    if (__sanitizer_set_report_fd)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(reportDescriptor)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::uint64_t hash = hashOf(data, size);
    const std::string input = pathOf("in.txt");
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!file.flush()) fail("could not write " + input);
    }
    // Blocks of 1 to 64 bytes and a reach as short: numbers are split at every place, and a
    // token longer than the reach leaves its block to the one thread.
    const BlockSizes tiny{1 + (hash >> 8) % 64, 1 + (hash >> 14) % 64};
    const ReadBlocks fourThreads{tiny, tiny};
    const std::vector<std::string> options = optionsOf(hash);
    const bool png = writesPng(hash);
    const std::string output = pathOf(png ? "out.png" : "out.bmp");
    const bool piped = hash & 1;
    const std::size_t piece = 1 + (hash >> 22) % 32;
    // A pause of 2 ms is longer than the program's reader waits before it hands on a short
    // block; one of 0.1 ms is not, but makes most of the program's reads short.
    const PipeFeed feeds[] = {PipeFeed::inPieces(0), PipeFeed::inPieces(piece),
                              PipeFeed::inPieces(piece, 3, std::chrono::milliseconds(2)),
                              PipeFeed::inPieces(1 + piece % 4, 256, std::chrono::microseconds(100))};   // a trickle
    const PipeFeed feed = feeds[(hash >> 20) % 4];

    // An .npy or a Matrix Market file is read as such in every mode; a table, and triplets,
    // hold no more cells than bytes.
    const std::string content = contentOf(text);
    const InputKind kind = kindOf(firstBytesOf(content));
    const bool ownFormat = kind == InputKind::Npy || kind == InputKind::MatrixMarket;
    if (ownFormat && !fewCells(content)) return 0;
    for (const char* mode : {"--counts", "--table", "--triplets"}) {
        const bool counts = std::strcmp(mode, "--counts") == 0;
        if (counts ? !fewCells(content) : content.size() > kMostTableBytes) continue;
        if (std::strcmp(mode, "--triplets") == 0 && !(hash & 32)) continue;   // now and then: the runs take time
        std::vector<std::string> arguments = options;
        if (!counts) arguments.insert(arguments.begin(), mode);
        std::string command = "heatmap";
        for (const std::string& word : arguments) command += " " + word;
        const std::string blocks = "blocks of " + std::to_string(tiny.bytes) + " bytes, reach " +
                                   std::to_string(tiny.reach) + ", on four threads";
        // The same conversion on one thread and on four, the text at `from`.
        const auto run = [&](const std::string& from, const std::string* piped, int threads) {
            std::vector<std::string> words{"-j", std::to_string(threads)};
            words.insert(words.end(), arguments.begin(), arguments.end());
            words.push_back(from);
            words.push_back(output);
            return convert(words, threads == 1 ? ReadBlocks{} : fourThreads, piped, feed);
        };
        const InProcessRun single = run(input, nullptr, 1);
        compare(single, run(input, nullptr, 4), command + " on a file: one thread and four differ (" + blocks + ")",
                "on one thread", "on four");
        if (!piped) continue;
        const std::string pipe = command + " on a pipe, written " +
                                 (feed.pieceBytes == 0 ? std::string("at once")
                                                       : "in pieces of " + std::to_string(feed.pieceBytes) + " bytes, " +
                                                             std::to_string(feed.pausedPieces) +
                                                             " of them followed by a pause of " +
                                                             std::to_string(feed.pause.count()) + " us");
        const InProcessRun named = asFromStandardInput(single, input);
        compareWithPipe(named, run("-", &text, 1), pipe + ": a file and a pipe differ, on one thread");
        compareWithPipe(named, run("-", &text, 4), pipe + ": a file on one thread and a pipe on four differ (" + blocks + ")");
    }
    return 0;
}
