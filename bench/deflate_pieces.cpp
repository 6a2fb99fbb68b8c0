// Compares deflate libraries on a PNG file's filtered rows cut into pieces, the way the PNG
// encoder deflates them on its workers, for choosing its compressor, level and piece size.
// Usage: deflate_pieces PICTURE.png RUNS SETTING...
// PICTURE.png is a file heatmap wrote (its rows are inflated back to the filtered bytes the
// encoder compresses); a SETTING is LIBRARY:LEVEL:PIECE_KIB, LIBRARY one of
//   zlib-rle   zlib's run-length strategy (the level makes no difference to it)
//   zlib       zlib's default strategy at LEVEL
//   isal       isa-l's igzip at LEVEL 0 to 3
//   libdeflate libdeflate at LEVEL 1 to 12, each piece a stream of its own (no dictionary)
// zlib and isal take the 32 KiB before each piece as their dictionary and end each piece but
// the last with a sync flush; their pieces, joined, are inflated and compared with the rows, so
// that a figure here is one of a stream that decodes. libdeflate has neither a dictionary nor a
// way to leave its last block open (every stream it makes ends with a final block), so its
// pieces cannot be joined as they are: its row gives the time to inflate them too, the least
// that finding and clearing each piece's final-block bit would cost.
// Prints one table row per setting: the fastest and the median of RUNS single-thread times of
// deflating every piece, and the compressed size with the zlib header and trailer and a
// chunk's 12 bytes a piece.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(HEATMAP_BENCH_ISAL)
#include <isa-l/igzip_lib.h>
#endif
#if defined(HEATMAP_BENCH_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kDictionary = 32768;

std::uint32_t bigEndianAt(const Bytes& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// The filtered rows of a PNG file: its IDAT chunks' data, joined and inflated.
std::optional<Bytes> filteredRows(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8 + 25) return std::nullopt;
    const std::uint64_t width = bigEndianAt(file, 16), height = bigEndianAt(file, 20);
    const std::uint64_t bytesPerPixel = file[25] == 3 ? 1 : 3;
    Bytes compressed;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = bigEndianAt(file, at);
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
            compressed.insert(compressed.end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    Bytes rows((bytesPerPixel * width + 1) * height);
    uLongf size = uLongf(rows.size());
    if (uncompress(rows.data(), &size, compressed.data(), uLong(compressed.size())) != Z_OK || size != rows.size())
        return std::nullopt;
    return rows;
}

struct Setting {
    std::string library;
    int level;
    std::size_t pieceBytes;
};

std::optional<Setting> parse(const std::string& text) {
    const std::size_t first = text.find(':'), second = text.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    Setting setting{text.substr(0, first), std::atoi(text.c_str() + first + 1),
                    std::size_t(std::atoll(text.c_str() + second + 1)) << 10};
    if (setting.pieceBytes == 0) return std::nullopt;
    return setting;
}

// One piece deflated: the raw deflate data, ending on a byte boundary (sync flush) unless last.
class PieceCompressor {
public:
    virtual ~PieceCompressor() = default;
    // Whether the pieces can be joined into one stream as they are.
    virtual bool joins() const { return true; }
    virtual void deflate(const unsigned char* dictionary, std::size_t dictionaryBytes, const unsigned char* piece,
                         std::size_t pieceBytes, bool last, Bytes& out) = 0;
};

class ZlibPieces : public PieceCompressor {
public:
    ZlibPieces(int level, int strategy) {
        stream = {};
        if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) std::abort();
    }
    ~ZlibPieces() override { deflateEnd(&stream); }
    void deflate(const unsigned char* dictionary, std::size_t dictionaryBytes, const unsigned char* piece,
                 std::size_t pieceBytes, bool last, Bytes& out) override {
        deflateReset(&stream);
        if (dictionaryBytes > 0) deflateSetDictionary(&stream, dictionary, uInt(dictionaryBytes));
        out.resize(deflateBound(&stream, uLong(pieceBytes)) + 16);
        stream.next_in = const_cast<unsigned char*>(piece);
        stream.avail_in = uInt(pieceBytes);
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        if (::deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH) == Z_STREAM_ERROR || stream.avail_in != 0) std::abort();
        out.resize(out.size() - stream.avail_out);
    }

private:
    z_stream stream;
};

#if defined(HEATMAP_BENCH_ISAL)
class IsalPieces : public PieceCompressor {
public:
    explicit IsalPieces(int level) : levelBuffer(levelBytes(level)) {
        isal_deflate_init(&stream);
        stream.level = std::uint32_t(level);
        stream.level_buf = levelBuffer.data();
        stream.level_buf_size = std::uint32_t(levelBuffer.size());
        stream.gzip_flag = IGZIP_DEFLATE;
    }
    void deflate(const unsigned char* dictionary, std::size_t dictionaryBytes, const unsigned char* piece,
                 std::size_t pieceBytes, bool last, Bytes& out) override {
        isal_deflate_reset(&stream);
        if (dictionaryBytes > 0 &&
            isal_deflate_set_dict(&stream, const_cast<unsigned char*>(dictionary), std::uint32_t(dictionaryBytes)) != COMP_OK)
            std::abort();
        out.resize(pieceBytes + pieceBytes / 8 + 1024);
        stream.next_in = const_cast<unsigned char*>(piece);
        stream.avail_in = std::uint32_t(pieceBytes);
        stream.next_out = out.data();
        stream.avail_out = std::uint32_t(out.size());
        stream.end_of_stream = last;
        stream.flush = last ? NO_FLUSH : SYNC_FLUSH;
        if (isal_deflate(&stream) != COMP_OK || stream.avail_in != 0) std::abort();
        const int done = last ? ZSTATE_END : ZSTATE_NEW_HDR;
        if (stream.internal_state.state != done) std::abort();   // the output buffer was too small
        out.resize(out.size() - stream.avail_out);
    }

private:
    static std::size_t levelBytes(int level) {
        switch (level) {
        case 0: return ISAL_DEF_LVL0_DEFAULT;
        case 1: return ISAL_DEF_LVL1_DEFAULT;
        case 2: return ISAL_DEF_LVL2_DEFAULT;
        default: return ISAL_DEF_LVL3_DEFAULT;
        }
    }
    Bytes levelBuffer;
    isal_zstream stream;
};
#endif

#if defined(HEATMAP_BENCH_LIBDEFLATE)
class LibdeflatePieces : public PieceCompressor {
public:
    explicit LibdeflatePieces(int level) : compressor(libdeflate_alloc_compressor(level)) {
        if (compressor == nullptr) std::abort();
    }
    ~LibdeflatePieces() override { libdeflate_free_compressor(compressor); }
    bool joins() const override { return false; }
    void deflate(const unsigned char*, std::size_t, const unsigned char* piece, std::size_t pieceBytes, bool,
                 Bytes& out) override {
        out.resize(libdeflate_deflate_compress_bound(compressor, pieceBytes));
        out.resize(libdeflate_deflate_compress(compressor, piece, pieceBytes, out.data(), out.size()));
        if (out.empty()) std::abort();
    }

private:
    libdeflate_compressor* compressor;
};
#endif

std::unique_ptr<PieceCompressor> compressorFor(const Setting& setting) {
    if (setting.library == "zlib-rle") return std::make_unique<ZlibPieces>(setting.level, Z_RLE);
    if (setting.library == "zlib") return std::make_unique<ZlibPieces>(setting.level, Z_DEFAULT_STRATEGY);
#if defined(HEATMAP_BENCH_ISAL)
    if (setting.library == "isal") return std::make_unique<IsalPieces>(setting.level);
#endif
#if defined(HEATMAP_BENCH_LIBDEFLATE)
    if (setting.library == "libdeflate") return std::make_unique<LibdeflatePieces>(setting.level);
#endif
    return nullptr;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Deflates every piece of rows once; returns the seconds it took, and the joined stream
// (zlib header, the pieces, Adler-32) in joined.
double deflateAll(PieceCompressor& compressor, const Bytes& rows, std::size_t pieceBytes, Bytes& joined,
                  std::size_t& pieces) {
    joined.assign({0x78, 0x01});
    Bytes piece;
    pieces = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < rows.size(); at += pieceBytes, ++pieces) {
        const std::size_t size = std::min(pieceBytes, rows.size() - at);
        const std::size_t dictionary = std::min(at, kDictionary);
        compressor.deflate(rows.data() + at - dictionary, dictionary, rows.data() + at, size,
                           at + size == rows.size(), piece);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    const double seconds = secondsSince(start);
    const uLong adler = adler32(adler32(0, nullptr, 0), rows.data(), uInt(rows.size()));
    for (int shift = 24; shift >= 0; shift -= 8) joined.push_back(static_cast<unsigned char>(adler >> shift));
    return seconds;
}

// The seconds zlib takes to inflate each piece of a library that makes streams of their own.
double inflateEach(PieceCompressor& compressor, const Bytes& rows, std::size_t pieceBytes) {
    Bytes piece, back(pieceBytes);
    double seconds = 0;
    for (std::size_t at = 0; at < rows.size(); at += pieceBytes) {
        const std::size_t size = std::min(pieceBytes, rows.size() - at);
        compressor.deflate(nullptr, 0, rows.data() + at, size, true, piece);
        const auto start = std::chrono::steady_clock::now();
        z_stream stream{};
        inflateInit2(&stream, -15);
        stream.next_in = piece.data();
        stream.avail_in = uInt(piece.size());
        stream.next_out = back.data();
        stream.avail_out = uInt(size);
        const int status = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        seconds += secondsSince(start);
        if (status != Z_STREAM_END || std::memcmp(back.data(), rows.data() + at, size) != 0) std::abort();
    }
    return seconds;
}

bool decodesToRows(const Bytes& joined, const Bytes& rows) {
    Bytes back(rows.size());
    uLongf size = uLongf(back.size());
    return uncompress(back.data(), &size, joined.data(), uLong(joined.size())) == Z_OK && size == rows.size() &&
           back == rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PICTURE.png RUNS LIBRARY:LEVEL:PIECE_KIB...\n", argv[0]);
        return 2;
    }
    const std::optional<Bytes> rows = filteredRows(argv[1]);
    if (!rows) {
        std::fprintf(stderr, "%s: not a PNG file this program can inflate\n", argv[1]);
        return 1;
    }
    const int runs = std::max(1, std::atoi(argv[2]));
    std::printf("%s: %zu filtered bytes\n", argv[1], rows->size());
    std::printf("| library | level | piece KiB | pieces | fastest s | median s | MB | inflate s |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (int k = 3; k < argc; ++k) {
        const std::optional<Setting> setting = parse(argv[k]);
        const std::unique_ptr<PieceCompressor> compressor = setting ? compressorFor(*setting) : nullptr;
        if (compressor == nullptr) {
            std::fprintf(stderr, "%s: not a setting this build knows\n", argv[k]);
            return 2;
        }
        std::vector<double> times;
        Bytes joined;
        std::size_t pieces = 0;
        for (int run = 0; run < runs; ++run) times.push_back(deflateAll(*compressor, *rows, setting->pieceBytes, joined, pieces));
        std::sort(times.begin(), times.end());
        std::string inflated = "";
        if (compressor->joins()) {
            if (!decodesToRows(joined, *rows)) {
                std::fprintf(stderr, "%s: the joined pieces do not inflate to the rows\n", argv[k]);
                return 1;
            }
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", inflateEach(*compressor, *rows, setting->pieceBytes));
            inflated = text;
        }
        std::printf("| %s | %d | %zu | %zu | %.3f | %.3f | %.3f | %s |\n", setting->library.c_str(), setting->level,
                    setting->pieceBytes >> 10, pieces, times.front(), times[times.size() / 2],
                    double(joined.size() + 12 * pieces) / 1e6, inflated.c_str());
        std::fflush(stdout);
    }
    return 0;
}
