#ifndef HEATMAP_TESTS_SUPPORT_COMPRESSED_H
#define HEATMAP_TESTS_SUPPORT_COMPRESSED_H

// Compressed copies of a text, made with the libraries the program reads them with: gzip
// members through zlib, zstd frames through libzstd, each only in a build that has it
// (HEATMAP_GZIP, HEATMAP_ZSTD). The targets that include this link those libraries.
#include <stdexcept>
#include <string>

#if defined(HEATMAP_GZIP) && HEATMAP_GZIP
#include <zlib.h>

// One gzip member of text, as `gzip` writes it; with named, a header that holds every optional
// field (extra bytes, a name, a comment and the header's own CRC), as some tools write.
inline std::string gzipped(const std::string& text, int level = 6, bool named = false) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    unsigned char extra[] = {'H', 'M', 2, 0, 'o', 'k'};
    char name[] = "m.txt", comment[] = "made for a test";
    gz_header header{};
    header.extra = extra;
    header.extra_len = sizeof extra;
    header.name = reinterpret_cast<Bytef*>(name);
    header.comment = reinterpret_cast<Bytef*>(comment);
    header.hcrc = 1;
    if (named && deflateSetHeader(&stream, &header) != Z_OK) throw std::runtime_error("deflateSetHeader failed");
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}
#endif

#if defined(HEATMAP_ZSTD) && HEATMAP_ZSTD
#include <zstd.h>

// One zstd frame of text with its checksum, as `zstd` writes it.
inline std::string zstdCompressed(const std::string& text, int level = 3) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(text.size()), '\0');
    const std::size_t size = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size)) throw std::runtime_error(ZSTD_getErrorName(size));
    out.resize(size);
    return out;
}

// A frame of zstdCompressed with its header rewritten to ask for a window of 2^windowLog
// bytes and to give no content size, as `zstd --long=31` writes a stream: the blocks and the
// checksum are the frame's own, so only the window a reader must hold changes.
inline std::string zstdWithWindow(const std::string& frame, int windowLog) {
    const unsigned char descriptor = static_cast<unsigned char>(frame.at(4));
    const bool singleSegment = (descriptor & 0x20) != 0;
    const std::size_t sizeBytes[] = {singleSegment ? 1u : 0u, 2, 4, 8}, idBytes[] = {0, 1, 2, 4};
    const std::size_t blocks = 5 + (singleSegment ? 0 : 1) + idBytes[descriptor & 3] + sizeBytes[descriptor >> 6];
    std::string bytes = frame.substr(0, 4);
    bytes += static_cast<char>(descriptor & 0x04);   // the checksum flag kept; no size, no dictionary
    bytes += static_cast<char>((windowLog - 10) << 3);
    return bytes + frame.substr(blocks);
}

// A skippable frame of count bytes, which a reader passes over.
inline std::string zstdSkippable(std::size_t count) {
    std::string frame = "\x50\x2A\x4D\x18";
    for (int k = 0; k < 4; ++k) frame += static_cast<char>((count >> (8 * k)) & 0xFF);
    return frame + std::string(count, 'x');
}
#endif

#endif
