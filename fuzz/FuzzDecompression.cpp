// Fuzzes the decompressing sources on arbitrary bytes after a gzip or a zstd magic, chosen by
// the first byte. They must never crash, and what they hand out must not depend on how it is
// asked for: read in blocks of a megabyte and in reads of a few bytes, the same bytes come out
// before the same end or the same failure. The readers rely on that: the text, and where the
// damage is met, are then the same whatever reads it. Output beyond 1 MiB is not compared, so
// that a run stays short whatever the compression ratio.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#if defined(HEATMAP_ZSTD) && HEATMAP_ZSTD
#define ZSTD_STATIC_LINKING_ONLY   // ZSTD_getFrameHeader
#include <zstd.h>
#endif

#include "input/bytes/Decompressors.h"
#include "input/bytes/MemorySources.h"

namespace {

constexpr std::size_t kMostOutput = std::size_t(1) << 20;

struct Outcome {
    std::string bytes;
    std::string failure;
};

Outcome readAll(Compression compression, const std::string& compressed, std::size_t readBytes) {
    MemorySource source(compressed.data(), compressed.data() + compressed.size());
    const std::unique_ptr<DecompressingSource> decompressed = makeDecompressingSource(compression, source);
    Outcome outcome;
    if (!decompressed) return outcome;
    const std::unique_ptr<char[]> buffer(new char[readBytes]);
    try {
        while (outcome.bytes.size() < kMostOutput) {
            const std::size_t got = decompressed->read(buffer.get(), readBytes);
            if (got == 0) break;
            outcome.bytes.append(buffer.get(), got);
        }
        if (outcome.bytes.size() < kMostOutput) decompressed->finish();
    } catch (const ReadError& error) {
        outcome.failure = error.what();
    }
    return outcome;
}

// Whether a zstd stream's frames ask for a window of more than 128 MiB, which the reader
// allocates as it is asked to (windows up to 2 GiB are read): the harness leaves such inputs
// out to bound its own memory, as a few bytes can ask for gigabytes.
bool asksForALongWindow(const std::string& compressed) {
#if defined(HEATMAP_ZSTD) && HEATMAP_ZSTD
    const char* at = compressed.data();
    std::size_t left = compressed.size();
    while (left > 0) {
        ZSTD_frameHeader header;
        if (ZSTD_getFrameHeader(&header, at, left) != 0) return false;   // damage, or cut short: the reader says so
        if (header.frameType == ZSTD_frame && header.windowSize > (std::uint64_t(1) << 27)) return true;
        const std::size_t frame = ZSTD_findFrameCompressedSize(at, left);
        if (ZSTD_isError(frame) || frame == 0 || frame > left) return false;
        at += frame;
        left -= frame;
    }
#else
    (void)compressed;
#endif
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool zstd = data[0] & 1;
    const std::string magic = zstd ? "\x28\xB5\x2F\xFD" : "\x1F\x8B";
    // The rest as it is when the second bit says so (seeds hold whole streams, magic and all).
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string compressed = (data[0] & 2) ? rest : magic + rest;
    const Compression compression = zstd ? Compression::Zstd : Compression::Gzip;
    if (zstd && asksForALongWindow(compressed)) return 0;
    const Outcome whole = readAll(compression, compressed, std::size_t(1) << 20);
    const Outcome inPieces = readAll(compression, compressed, 1 + size % 13);
    const std::size_t compared = std::min(whole.bytes.size(), inPieces.bytes.size());
    if (std::memcmp(whole.bytes.data(), inPieces.bytes.data(), compared) != 0) std::abort();
    if (whole.bytes.size() < kMostOutput && inPieces.bytes.size() < kMostOutput &&
        (whole.bytes.size() != inPieces.bytes.size() || whole.failure != inPieces.failure))
        std::abort();
    return 0;
}
