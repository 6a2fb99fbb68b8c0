// ParallelDeflate: the joined pieces are one zlib stream that inflates to the source's bytes,
// the same bytes on any number of workers, each piece decodable up to its end, the dictionary
// in use, the header zlib itself would write, and failures reaching the caller in the pieces'
// order.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Workers.h"
#include "image/ParallelDeflate.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kThreadCounts[] = {1, 2, 3, 8};

// Runs of one byte, a stretch of noise, then the noise again further on: what run-length,
// literal and long-distance coding each meet, and some of it where a dictionary matters.
Bytes sampleBytes(std::size_t count) {
    Bytes bytes(count);
    std::mt19937 random(7);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t part = k / 997 % 3;
        bytes[k] = part == 0 ? static_cast<unsigned char>(k / 97) : part == 1 ? static_cast<unsigned char>(random())
                                                                              : bytes[k - 997];
    }
    return bytes;
}

ParallelDeflate::Source sourceOf(const Bytes& bytes) {
    return [&bytes](int, std::uint64_t offset, std::size_t count, unsigned char* to) {
        std::copy(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + count), to);
    };
}

// The written pieces, each as it was handed to write, room included.
struct Written {
    std::vector<Bytes> pieces;
    Bytes joined() const {
        Bytes all;
        for (const Bytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
        return all;
    }
};

Written deflated(const Bytes& bytes, std::size_t pieceBytes, int threads, int level = 6, int strategy = Z_RLE) {
    Written written;
    DeflateOutput output;
    output.write = [&](const unsigned char* data, std::size_t size) { written.pieces.emplace_back(data, data + size); };
    ParallelDeflate(level, strategy, pieceBytes).run(bytes.size(), sourceOf(bytes), output, Workers(threads));
    return written;
}

::testing::AssertionResult inflatesTo(const Bytes& stream, const Bytes& bytes) {
    Bytes back(bytes.size() + 1);   // one more: room to see too much
    uLongf size = static_cast<uLongf>(back.size());
    const int status = uncompress(back.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
    if (status != Z_OK) return ::testing::AssertionFailure() << "uncompress says " << status;
    if (size != bytes.size()) return ::testing::AssertionFailure() << size << " bytes instead of " << bytes.size();
    back.pop_back();
    if (back != bytes) return ::testing::AssertionFailure() << "other bytes";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(ParallelDeflateTest, PiecesJoinIntoOneStreamWhateverTheWorkers) {
    // Piece sizes from one byte to more than the whole, around the 32 KiB dictionary; totals of
    // one piece and of many, and one a byte past a whole number of pieces.
    const std::size_t pieceSizes[] = {1, 2, 7, 1000, 32767, 32768, 32769, 100000};
    const std::size_t totals[] = {1, 2, 3000, 70001, 200000};
    for (const std::size_t total : totals) {
        const Bytes bytes = sampleBytes(total);
        for (const std::size_t pieceBytes : pieceSizes) {
            if (total / pieceBytes > 5000) continue;   // each piece filters its dictionary again: keep it short
            SCOPED_TRACE(::testing::Message() << total << " bytes in pieces of " << pieceBytes);
            const Bytes one = deflated(bytes, pieceBytes, 1).joined();
            ASSERT_TRUE(inflatesTo(one, bytes));
            for (const int threads : kThreadCounts) EXPECT_EQ(deflated(bytes, pieceBytes, threads).joined(), one) << threads << " threads";
        }
    }
}

TEST(ParallelDeflateTest, EveryPieceDecodesUpToItsOwnEnd) {
    // Each piece ends on a byte boundary with all its data said: fed piece by piece, inflate
    // gives back exactly the bytes up to the end of each piece.
    struct Case { std::size_t total, pieceBytes; };
    for (const Case& c : {Case{3000, 1}, Case{50000, 333}, Case{50000, 4096}, Case{50000, 50000}}) {
        const Bytes bytes = sampleBytes(c.total);
        const std::size_t pieceBytes = c.pieceBytes;
        SCOPED_TRACE(::testing::Message() << c.total << " bytes in pieces of " << pieceBytes);
        const Written written = deflated(bytes, pieceBytes, 3);
        ASSERT_EQ(written.pieces.size(), (bytes.size() + pieceBytes - 1) / pieceBytes);
        z_stream stream{};
        ASSERT_EQ(inflateInit(&stream), Z_OK);
        Bytes back(bytes.size());
        stream.next_out = back.data();
        stream.avail_out = static_cast<uInt>(back.size());
        for (std::size_t k = 0; k < written.pieces.size(); ++k) {
            Bytes piece = written.pieces[k];
            stream.next_in = piece.data();
            stream.avail_in = static_cast<uInt>(piece.size());
            const int status = inflate(&stream, Z_SYNC_FLUSH);
            const bool last = k + 1 == written.pieces.size();
            ASSERT_EQ(status, last ? Z_STREAM_END : Z_OK) << "piece " << k;
            ASSERT_EQ(stream.avail_in, 0u) << "piece " << k;
            ASSERT_EQ(stream.total_out, std::min(bytes.size(), (k + 1) * pieceBytes)) << "piece " << k;
        }
        inflateEnd(&stream);
        EXPECT_EQ(back, bytes);
    }
}

TEST(ParallelDeflateTest, EachPieceFindsRepeatsInTheOneBefore) {
    // Noise repeated every 20000 bytes, in pieces of 20000: only the dictionary lets a piece
    // refer to the one before, and then all but the first shrink to almost nothing.
    Bytes noise(20000);
    std::mt19937 random(3);
    for (unsigned char& byte : noise) byte = static_cast<unsigned char>(random());
    Bytes bytes;
    for (int k = 0; k < 8; ++k) bytes.insert(bytes.end(), noise.begin(), noise.end());
    const Bytes stream = deflated(bytes, noise.size(), 4, 6, Z_DEFAULT_STRATEGY).joined();
    ASSERT_TRUE(inflatesTo(stream, bytes));
    EXPECT_LT(stream.size(), noise.size() + 7 * 200);
}

TEST(ParallelDeflateTest, TheHeaderIsZlibsOwn) {
    // zlib's own stream for the same level and strategy starts with the same two bytes, which
    // tell a reader how hard deflate searched.
    struct Case { int level, strategy; };
    const Case cases[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {2, Z_DEFAULT_STRATEGY},
                          {5, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY}, {7, Z_DEFAULT_STRATEGY},
                          {9, Z_DEFAULT_STRATEGY}, {9, Z_FILTERED},         {6, Z_RLE},
                          {9, Z_HUFFMAN_ONLY},     {6, Z_FIXED}};
    const Bytes bytes = sampleBytes(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << ", strategy " << c.strategy);
        z_stream stream{};
        ASSERT_EQ(deflateInit2(&stream, c.level, Z_DEFLATED, 15, 8, c.strategy), Z_OK);
        Bytes zlibs(deflateBound(&stream, bytes.size()));
        stream.next_in = const_cast<unsigned char*>(bytes.data());
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = zlibs.data();
        stream.avail_out = static_cast<uInt>(zlibs.size());
        ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        deflateEnd(&stream);
        const Bytes ours = deflated(bytes, 1000, 2, c.level, c.strategy).joined();
        ASSERT_TRUE(inflatesTo(ours, bytes));
        EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 2), Bytes(zlibs.begin(), zlibs.begin() + 2));
    }
}

TEST(ParallelDeflateTest, FramingFillsTheRoomAroundEachPiece) {
    // Three bytes before and two after each piece: frame sees exactly the piece's share of the
    // stream, and write gets it with the room around it.
    const Bytes bytes = sampleBytes(9000);
    for (const int threads : kThreadCounts) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        std::mutex lock;
        std::vector<Bytes> framed;
        DeflateOutput output;
        output.before = 3;
        output.after = 2;
        output.frame = [&](unsigned char* data, std::size_t size) {
            std::copy_n("<<<", 3, data - 3);
            std::copy_n(">>", 2, data + size);
            const std::lock_guard<std::mutex> hold(lock);
            framed.emplace_back(data, data + size);
        };
        Written written;
        output.write = [&](const unsigned char* data, std::size_t size) { written.pieces.emplace_back(data, data + size); };
        ParallelDeflate(6, Z_RLE, 1000).run(bytes.size(), sourceOf(bytes), output, Workers(threads));
        ASSERT_EQ(written.pieces.size(), 9u);
        ASSERT_EQ(framed.size(), 9u);
        Bytes stream;
        for (const Bytes& piece : written.pieces) {
            ASSERT_GE(piece.size(), 6u);
            EXPECT_EQ(std::string(piece.begin(), piece.begin() + 3), "<<<");
            EXPECT_EQ(std::string(piece.end() - 2, piece.end()), ">>");
            stream.insert(stream.end(), piece.begin() + 3, piece.end() - 2);
            EXPECT_NE(std::find(framed.begin(), framed.end(), Bytes(piece.begin() + 3, piece.end() - 2)), framed.end());
        }
        EXPECT_TRUE(inflatesTo(stream, bytes));
    }
}

namespace {

struct SourceFailure {
    std::uint64_t offset;
};

}  // namespace

TEST(ParallelDeflateTest, TheFirstFailureInThePiecesOrderReachesTheCaller) {
    // The source fails for every piece from one on: whichever worker fails first, the caller
    // gets the failure of the first of them, and nothing from it on is written.
    const Bytes bytes = sampleBytes(40000);
    for (const std::uint64_t failingFrom : {std::uint64_t(0), std::uint64_t(7000), std::uint64_t(39999)})
        for (const int threads : kThreadCounts) {
            SCOPED_TRACE(::testing::Message() << "failing from byte " << failingFrom << ", " << threads << " threads");
            const ParallelDeflate::Source failing = [&](int, std::uint64_t offset, std::size_t count, unsigned char* to) {
                if (offset + count > failingFrom) throw SourceFailure{offset};
                sourceOf(bytes)(0, offset, count, to);
            };
            std::size_t writes = 0;
            DeflateOutput output;
            output.write = [&](const unsigned char*, std::size_t) { ++writes; };
            std::uint64_t failedAt = 1;
            try {
                ParallelDeflate(6, Z_RLE, 1000).run(bytes.size(), failing, output, Workers(threads));
            } catch (const SourceFailure& failure) {
                failedAt = failure.offset;
            }
            // The first piece whose bytes, with the dictionary before them, reach failingFrom.
            const std::uint64_t piece = failingFrom / 1000;
            EXPECT_EQ(failedAt, piece * 1000 - std::min<std::uint64_t>(piece * 1000, 32768));
            EXPECT_EQ(writes, piece);
        }
}

TEST(ParallelDeflateTest, AWriteThatThrowsStopsTheRest) {
    const Bytes bytes = sampleBytes(30000);
    for (const int threads : kThreadCounts) {
        std::size_t writes = 0;
        DeflateOutput output;
        output.write = [&](const unsigned char*, std::size_t) {
            if (++writes == 4) throw std::runtime_error("full");
        };
        EXPECT_THROW(ParallelDeflate(6, Z_RLE, 1000).run(bytes.size(), sourceOf(bytes), output, Workers(threads)),
                     std::runtime_error);
        EXPECT_EQ(writes, 4u) << threads << " threads";
    }
}

TEST(ParallelDeflateTest, BadSettingsAreRefused) {
    EXPECT_THROW(ParallelDeflate(-1, Z_RLE, 1000), std::invalid_argument);
    EXPECT_THROW(ParallelDeflate(10, Z_RLE, 1000), std::invalid_argument);
    EXPECT_THROW(ParallelDeflate(6, Z_RLE, 0), std::invalid_argument);
    EXPECT_THROW(ParallelDeflate(6, Z_RLE, (std::size_t(1) << 30) + 1), std::invalid_argument);
    EXPECT_NO_THROW(ParallelDeflate(6, Z_RLE, std::size_t(1) << 30));
    const Bytes none;
    EXPECT_THROW(ParallelDeflate(6, Z_RLE, 1000).run(0, sourceOf(none), DeflateOutput{}, Workers(1)), std::invalid_argument);
}
