// PngEncoder: files of every small shape and of many pieces, indexed, transparent and true
// colour, the same bytes on any number of threads and decoded by this file's own reader
// (PngFiles.h) to their pixels; rows longer than a piece asked for in parts; and failures: bad
// arguments, a stream that stops, pixels that throw, an index past the palette, each the same
// whatever the number of threads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ios>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/PngFiles.h"
#include "core/Workers.h"
#include "image/PngEncoder.h"
#include "support/FailingBuffer.h"
#include "support/Images.h"
#include "support/NamedCase.h"

namespace {

constexpr int kThreadCounts[] = {1, 2, 3, 8};

// The picture kinds the program writes. paletteSize 0 is true colour; 200 colours put indices
// where an off-by-one of the palette would move them past its end.
struct Kind : NamedCase {
    int paletteSize;
    std::optional<int> transparent;
};
const Kind kKinds[] = {{"Indexed", 200, std::nullopt}, {"Transparent", 7, 3}, {"TrueColor", 0, std::nullopt}};

PngPixels patternPixelsOf(const Kind& kind) {
    const int paletteSize = kind.paletteSize;
    if (paletteSize > 0)
        return [=](int row, int first, int count, unsigned char* indices) {
            for (int c = 0; c < count; ++c) indices[c] = patternIndex(row, first + c, paletteSize);
        };
    return [](int row, int first, int count, unsigned char* pixels) {
        for (int c = 0; c < count; ++c, pixels += 3) {
            const ColorBytes color = patternColor(row, first + c);
            pixels[0] = color.red;
            pixels[1] = color.green;
            pixels[2] = color.blue;
        }
    };
}

std::uint64_t filteredBytes(const Kind& kind, int width, int height) {
    return (std::uint64_t(kind.paletteSize > 0 ? 1 : 3) * std::uint64_t(width) + 1) * std::uint64_t(height);
}

void encode(std::ostream& out, const Kind& kind, int width, int height, std::size_t pieceBytes, int threads,
            const PngPixels& pixels) {
    const Workers workers(threads);
    const PngEncoder encoder(workers, PngPieces{pieceBytes});
    if (kind.paletteSize > 0) encoder.writeIndexed(out, width, height, patternPalette(kind.paletteSize), kind.transparent, pixels);
    else encoder.writeTrueColor(out, width, height, pixels);
}

std::string encoded(const Kind& kind, int width, int height, std::size_t pieceBytes, int threads) {
    std::ostringstream out;
    encode(out, kind, width, height, pieceBytes, threads, patternPixelsOf(kind));
    return out.str();
}

// The file decodes to the pattern, with the chunks and filters the encoder writes.
::testing::AssertionResult holdsThePattern(const std::string& file, const Kind& kind, int width, int height) {
    DecodedPng png;
    const ::testing::AssertionResult decoded = decodePng(file, png);
    if (!decoded) return decoded;
    if (png.width != width || png.height != height || png.colorType != (kind.paletteSize > 0 ? 3 : 2))
        return ::testing::AssertionFailure() << "IHDR says " << png.width << " x " << png.height << ", colour type " << png.colorType;
    const std::vector<ColorBytes> palette = patternPalette(kind.paletteSize);
    const std::string difference = patternDifference(png, kind.paletteSize > 0 ? &palette : nullptr);
    if (!difference.empty()) return ::testing::AssertionFailure() << difference;
    if (png.rowFilters != std::vector<int>(std::size_t(height), 2)) return ::testing::AssertionFailure() << "not every row is filtered with up";
    const std::string transparency = kind.transparent ? std::string(std::size_t(*kind.transparent), '\xFF') + '\0' : "";
    if (png.transparency != transparency) return ::testing::AssertionFailure() << "tRNS is " << hex(png.transparency);
    std::string types = chunkTypes(png);
    const std::string start = kind.paletteSize == 0 ? "IHDR IDAT" : kind.transparent ? "IHDR PLTE tRNS IDAT" : "IHDR PLTE IDAT";
    if (types.compare(0, start.size(), start) != 0 || types.compare(types.size() - 9, 9, "IDAT IEND") != 0)
        return ::testing::AssertionFailure() << "the chunks are " << types;
    return ::testing::AssertionSuccess();
}

class PngEncoderKinds : public ::testing::TestWithParam<Kind> {};

}  // namespace

TEST_P(PngEncoderKinds, EverySmallShapeIsTheSameFileOnAnyNumberOfThreads) {
    // Pieces of a byte or two cut every row, the filter byte off its pixels and, in true colour,
    // a pixel's three bytes apart; 64 bytes, a few rows; the default, one piece.
    const Kind& kind = GetParam();
    for (const std::size_t pieceBytes : {std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(64), PngPieces{}.filteredBytes})
        for (int height = 1; height <= 3; ++height)
            for (int width = 1; width <= 9; ++width) {
                SCOPED_TRACE(::testing::Message() << width << " x " << height << " in pieces of " << pieceBytes);
                const std::string one = encoded(kind, width, height, pieceBytes, 1);
                ASSERT_TRUE(holdsThePattern(one, kind, width, height));
                for (const int threads : kThreadCounts)
                    ASSERT_EQ(encoded(kind, width, height, pieceBytes, threads), one) << threads << " threads";
            }
}

TEST_P(PngEncoderKinds, EachPieceIsAnIdatChunkOfItsOwn) {
    // 300 x 200 in pieces of 4096 bytes (rows of 301 or 901 bytes: most cuts fall inside a row)
    // and in one piece. Fed to inflate chunk by chunk, each chunk gives back exactly the bytes of
    // its piece, so a chunk ends where its piece does.
    const Kind& kind = GetParam();
    const int width = 300, height = 200;
    const std::uint64_t total = filteredBytes(kind, width, height);
    for (const std::size_t pieceBytes : {std::size_t(4096), std::size_t(total)}) {
        SCOPED_TRACE(::testing::Message() << "pieces of " << pieceBytes);
        const std::string file = encoded(kind, width, height, pieceBytes, 8);
        ASSERT_TRUE(holdsThePattern(file, kind, width, height));
        EXPECT_EQ(encoded(kind, width, height, pieceBytes, 3), file);
        DecodedPng png;
        ASSERT_TRUE(decodePng(file, png));
        z_stream stream{};
        ASSERT_EQ(inflateInit(&stream), Z_OK);
        std::string rows(total, '\0');
        stream.next_out = reinterpret_cast<Bytef*>(&rows[0]);
        stream.avail_out = static_cast<uInt>(rows.size());
        std::uint64_t pieces = 0;
        for (Chunk& chunk : png.chunks) {
            if (chunk.type != "IDAT") continue;
            stream.next_in = reinterpret_cast<Bytef*>(&chunk.data[0]);
            stream.avail_in = static_cast<uInt>(chunk.data.size());
            ++pieces;
            ASSERT_GE(inflate(&stream, Z_SYNC_FLUSH), Z_OK) << "chunk " << pieces;
            ASSERT_EQ(stream.total_out, std::min<std::uint64_t>(total, pieces * pieceBytes)) << "chunk " << pieces;
        }
        inflateEnd(&stream);
        EXPECT_EQ(pieces, (total + pieceBytes - 1) / pieceBytes);
    }
}

TEST_P(PngEncoderKinds, RowsLongerThanAPieceAreAskedForInParts) {
    // No worker holds a whole row that is longer than a piece: the pixels are asked for a
    // piece, its dictionary and the same stretch of the row above at a time.
    const Kind& kind = GetParam();
    const int width = kind.paletteSize > 0 ? 100003 : 40001, height = 3;
    const std::size_t pieceBytes = 1000;
    const int bytesPerPixel = kind.paletteSize > 0 ? 1 : 3;
    std::string one;
    for (const int threads : {1, 8}) {
        std::atomic<int> most{0};
        const PngPixels pattern = patternPixelsOf(kind);
        const PngPixels counting = [&](int row, int first, int count, unsigned char* pixels) {
            for (int seen = most.load(); count > seen && !most.compare_exchange_weak(seen, count);) {}
            pattern(row, first, count, pixels);
        };
        std::ostringstream out;
        encode(out, kind, width, height, pieceBytes, threads, counting);
        EXPECT_LE(most.load(), (int(pieceBytes) + 32768) / bytesPerPixel + 2) << threads << " threads";
        if (threads == 1) {
            one = out.str();
            ASSERT_TRUE(holdsThePattern(one, kind, width, height));
        } else {
            EXPECT_EQ(out.str(), one) << threads << " threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Png, PngEncoderKinds, ::testing::ValuesIn(kKinds), CaseName());

TEST(PngEncoderTest, BadArgumentsAreRefusedBeforeAnyByte) {
    const Workers workers(2);
    const PngPixels pixels = patternPixelsOf(kKinds[0]);
    for (const RefusedIndexedPng& c : refusedIndexedPngs()) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        EXPECT_THROW(PngEncoder(workers).writeIndexed(out, c.width, c.height, c.palette, c.transparent, pixels),
                     std::invalid_argument);
        if (c.width < 1 || c.height < 1) {   // a shape that true colour refuses as well
            EXPECT_THROW(PngEncoder(workers).writeTrueColor(out, c.width, c.height, pixels), std::invalid_argument);
        }
        EXPECT_EQ(out.str().size(), 0u);
    }
    for (const std::size_t pieceBytes : {std::size_t(0), (std::size_t(1) << 30) + 1})
        EXPECT_THROW(PngEncoder(workers, PngPieces{pieceBytes}), std::invalid_argument) << pieceBytes << " bytes a piece";
}

TEST(PngEncoderTest, TheFirstIndexPastThePaletteIsNamedOnAnyNumberOfThreads) {
    // Bad indices in rows 5 and 150 of 200, in pieces of 1000 bytes: row 5 is named, however
    // the workers share the pieces.
    const PngPixels pixels = [](int row, int first, int count, unsigned char* indices) {
        for (int c = 0; c < count; ++c) indices[c] = (row == 5 || row == 150) && first + c == 40 ? 7 : 1;
    };
    for (const int threads : kThreadCounts) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        std::ostringstream out;
        const Workers workers(threads);
        try {
            PngEncoder(workers, PngPieces{1000}).writeIndexed(out, 100, 200, patternPalette(7), std::nullopt, pixels);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Row 5 holds an index beyond the PNG palette");
        }
    }
    // With 256 colours every byte is an index.
    std::ostringstream out;
    const Workers workers(3);
    PngEncoder(workers).writeIndexed(out, 2, 1, patternPalette(256), std::nullopt,
                                     [](int, int, int count, unsigned char* indices) { std::fill(indices, indices + count, 255); });
    DecodedPng png;
    ASSERT_TRUE(decodePng(out.str(), png));
    EXPECT_EQ(png.indices, (std::vector<int>{255, 255}));
}

namespace {

struct RowFailure {
    int row;
};

}  // namespace

TEST(PngEncoderFaultTest, AStreamThatStopsTakingBytesGivesPngWriteError) {
    // A file of one piece cut at every length it has, one of many pieces at lengths spread
    // across its chunks.
    struct Case { const char* name; int width, height; std::size_t pieceBytes, step; };
    const Kind& kind = kKinds[1];
    for (const Case& c : {Case{"one piece", 5, 3, PngPieces{}.filteredBytes, 1}, Case{"many pieces", 300, 200, 2000, 397}}) {
        const std::string whole = encoded(kind, c.width, c.height, c.pieceBytes, 1);
        for (const int threads : {1, 4})
            for (std::size_t limit = 0; limit < whole.size(); limit += c.step) {
                SCOPED_TRACE(::testing::Message() << c.name << ", " << whole.size() << " bytes cut at " << limit << ", "
                                                  << threads << " threads");
                FailingBuffer buffer(limit);
                std::ostream out(&buffer);
                EXPECT_THROW(encode(out, kind, c.width, c.height, c.pieceBytes, threads, patternPixelsOf(kind)), PngWriteError);
                EXPECT_EQ(buffer.taken, limit);
            }
        FailingBuffer roomy(whole.size());
        std::ostream out(&roomy);
        EXPECT_NO_THROW(encode(out, kind, c.width, c.height, c.pieceBytes, 4, patternPixelsOf(kind))) << c.name;
    }
}

TEST(PngEncoderFaultTest, AStreamThatHasFailedAlreadyGivesPngWriteError) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_THROW(encode(out, kKinds[2], 30, 20, 100, 3, patternPixelsOf(kKinds[2])), PngWriteError);
    EXPECT_EQ(out.str().size(), 0u);
}

TEST(PngEncoderFaultTest, TheStreamsOwnExceptionPassesThrough) {
    for (const std::size_t limit : {std::size_t(0), std::size_t(40), std::size_t(3000)}) {
        SCOPED_TRACE(::testing::Message() << "cut at " << limit);
        FailingBuffer buffer(limit);
        std::ostream out(&buffer);
        out.exceptions(std::ios::badbit);
        EXPECT_THROW(encode(out, kKinds[0], 300, 200, 1000, 4, patternPixelsOf(kKinds[0])), std::ios_base::failure);
    }
}

TEST(PngEncoderFaultTest, ThePixelsExceptionPassesThroughTheSameOnAnyNumberOfThreads) {
    // The pixels fail from one row on: the caller gets the exception of the first piece in the
    // file that asked for a failing row, whichever worker failed first.
    for (const int failingRow : {0, 1, 57, 199}) {
        SCOPED_TRACE(::testing::Message() << "failing from row " << failingRow);
        std::optional<int> first;
        for (const int threads : kThreadCounts) {
            const PngPixels pattern = patternPixelsOf(kKinds[2]);
            const PngPixels failing = [&](int row, int from, int count, unsigned char* pixels) {
                if (row >= failingRow) throw RowFailure{row};
                pattern(row, from, count, pixels);
            };
            std::ostringstream out;
            try {
                encode(out, kKinds[2], 100, 200, 1000, threads, failing);
                ADD_FAILURE() << "no exception on " << threads << " threads";
            } catch (const RowFailure& failure) {
                if (!first) first = failure.row;
                EXPECT_EQ(failure.row, *first) << threads << " threads";
                EXPECT_GE(failure.row, failingRow);
            }
        }
    }
}
