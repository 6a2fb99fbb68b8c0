// PngWriter's failures: bad arguments and indices refused before any byte, a stream that stops
// or has failed, a stream's or a row source's own exception, libpng running out of memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/FailingBuffer.h"
#include "support/Images.h"
#include "support/PngFiles.h"
#include "support/PngWriter.h"
#include "support/RunConverter.h"

TEST(PngWriterTest, BadArgumentsAreRefusedBeforeAnyByte) {
    for (const RefusedIndexedPng& c : refusedIndexedPngs()) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        EXPECT_THROW(PngWriter().writeIndexed(out, c.width, c.height, c.palette, c.transparent, patternIndices(3, 4)),
                     std::invalid_argument);
        EXPECT_EQ(out.str().size(), 0u);
    }
    for (const auto& shape : {std::pair{0, 3}, std::pair{3, 0}}) {
        std::ostringstream out;
        EXPECT_THROW(PngWriter().writeTrueColor(out, shape.first, shape.second, patternPixels(3)), std::invalid_argument);
        EXPECT_EQ(out.str().size(), 0u);
    }
    for (const int level : {-1, 10}) {
        PngSettings settings;
        settings.compressionLevel = level;
        EXPECT_THROW(PngWriter{settings}, std::invalid_argument) << "level " << level;
    }
}

TEST(PngWriterTest, AnIndexPastThePaletteIsRefused) {
    // libpng itself writes such indices without a word; one past the end is the likeliest slip.
    for (const int index : {5, 6, 255}) {
        SCOPED_TRACE(::testing::Message() << "index " << index);
        std::ostringstream out;
        EXPECT_THROW(PngWriter().writeIndexed(out, 4, 3, patternPalette(5), std::nullopt,
                                              [&](int row, unsigned char* indices) {
                                                  for (int c = 0; c < 4; ++c) indices[c] = row == 2 && c == 3 ? index : 0;
                                              }),
                     std::invalid_argument);
    }
    // With 256 colours every byte is an index.
    DecodedPng png;
    std::ostringstream out;
    PngWriter().writeIndexed(out, 2, 1, patternPalette(256), std::nullopt, [](int, unsigned char* indices) { indices[0] = indices[1] = 255; });
    ASSERT_TRUE(decodePng(out.str(), png));
    EXPECT_EQ(png.indices, (std::vector<int>{255, 255}));
}

namespace {

// Random pixels, which deflate cannot shrink: a file of many IDAT chunks (libpng cuts them at 8 KiB).
void writeNoise(std::ostream& out) {
    std::mt19937 random(11);
    PngWriter().writeTrueColor(out, 300, 200, [&](int, unsigned char* pixels) {
        for (int k = 0; k < 900; ++k) pixels[k] = static_cast<unsigned char>(random());
    });
}

void writeSmall(std::ostream& out) { PngWriter().writeIndexed(out, 5, 3, patternPalette(7), 2, patternIndices(5, 7)); }

}  // namespace

TEST(PngWriterFaultTest, AStreamThatStopsTakingBytesGivesPngWriteError) {
    // The small file cut at every length it has, the large one at lengths spread across its chunks.
    struct Case { const char* name; void (*write)(std::ostream&); std::size_t step; };
    for (const Case& c : {Case{"small", writeSmall, 1}, Case{"many chunks", writeNoise, 2039}}) {
        std::ostringstream whole;
        c.write(whole);
        const std::size_t length = whole.str().size();
        ASSERT_GT(length, c.step == 1 ? 100u : 100000u);
        for (std::size_t limit = 0; limit < length; limit += c.step) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << length << " bytes cut at " << limit);
            FailingBuffer buffer(limit);
            std::ostream out(&buffer);
            EXPECT_THROW(c.write(out), PngWriteError);
            EXPECT_EQ(buffer.taken, limit);
        }
        FailingBuffer roomy(length);
        std::ostream out(&roomy);
        EXPECT_NO_THROW(c.write(out)) << c.name << ": the whole file fits";
    }
}

TEST(PngWriterFaultTest, AStreamThatHasFailedAlreadyGivesPngWriteError) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_THROW(writeNoise(out), PngWriteError);
    EXPECT_EQ(out.str().size(), 0u);
}

TEST(PngWriterFaultTest, TheStreamsOwnExceptionPassesThrough) {
    // A stream that throws on failure throws inside libpng's write callback; the exception must
    // not cross libpng's frames, and reaches the caller as the stream threw it.
    for (const std::size_t limit : {std::size_t(0), std::size_t(40), std::size_t(30000)}) {
        SCOPED_TRACE(::testing::Message() << "cut at " << limit);
        FailingBuffer buffer(limit);
        std::ostream out(&buffer);
        out.exceptions(std::ios::badbit);
        EXPECT_THROW(writeNoise(out), std::ios_base::failure);
    }
}

TEST(PngWriterFaultTest, TheRowSourcesExceptionPassesThrough) {
    struct RowSourceFailure {};
    for (const int failingRow : {0, 1, 9}) {
        SCOPED_TRACE(::testing::Message() << "fails at row " << failingRow);
        std::ostringstream out;
        EXPECT_THROW(PngWriter().writeIndexed(out, 5, 10, patternPalette(3), std::nullopt,
                                              [&](int row, unsigned char* indices) {
                                                  if (row == failingRow) throw RowSourceFailure();
                                                  std::fill(indices, indices + 5, 1);
                                              }),
                     RowSourceFailure);
        EXPECT_THROW(PngWriter().writeTrueColor(out, 5, 10,
                                                [&](int row, unsigned char* pixels) {
                                                    if (row == failingRow) throw RowSourceFailure();
                                                    std::fill(pixels, pixels + 15, 1);
                                                }),
                     RowSourceFailure);
    }
}

namespace {

// In a child process: limits the address space to what is in use now, plus room for the
// writer's own row buffer of `width` bytes and 8 MiB, so that the first of libpng's row buffers
// (as wide as the picture) cannot be had. Exits 0 for std::bad_alloc, 1 for PngWriteError, 2
// when nothing was thrown; anything else ends the child unsuccessfully.
[[noreturn]] void writeWithTooLittleMemory(int width) {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + unsigned(width) + (8u << 20);
    const rlimit addressSpace{limit, limit};
    if (setrlimit(RLIMIT_AS, &addressSpace) != 0) std::_Exit(3);
    std::ostringstream out;
    try {
        PngWriter().writeIndexed(out, width, 1, patternPalette(2), std::nullopt,
                                 [&](int, unsigned char* indices) { std::fill(indices, indices + width, 1); });
    } catch (const std::bad_alloc&) {
        std::_Exit(0);
    } catch (const PngWriteError&) {
        std::_Exit(1);
    }
    std::_Exit(2);
}

}  // namespace

TEST(PngWriterDeathTest, LibpngRunningOutOfMemoryIsBadAlloc) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
    EXPECT_EXIT(writeWithTooLittleMemory(1 << 27), ::testing::ExitedWithCode(0), "");
}
