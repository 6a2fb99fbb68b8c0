/*
 * Chooses the decompressor for an input from those this build enables, with ISA-L taking gzip
 * ahead of zlib where both are on.
 */
#include "input/bytes/Decompressors.h"

#if defined(HEATMAP_ISAL) && HEATMAP_ISAL
#include "input/bytes/IsalGzipSource.h"
#elif defined(HEATMAP_GZIP) && HEATMAP_GZIP
#include "input/bytes/GzipSource.h"
#endif
#if defined(HEATMAP_ZSTD) && HEATMAP_ZSTD
#include "input/bytes/ZstdSource.h"
#endif

std::unique_ptr<DecompressingSource> makeDecompressingSource(Compression compression, ByteSource& compressed) {
    switch (compression) {
#if defined(HEATMAP_ISAL) && HEATMAP_ISAL
    case Compression::Gzip: return std::make_unique<IsalGzipSource>(compressed);
#elif defined(HEATMAP_GZIP) && HEATMAP_GZIP
    case Compression::Gzip: return std::make_unique<GzipSource>(compressed);
#endif
#if defined(HEATMAP_ZSTD) && HEATMAP_ZSTD
    case Compression::Zstd: return std::make_unique<ZstdSource>(compressed);
#endif
    default: break;
    }
    (void)compressed;
    // Reached for Compression::None and for a format whose case was not built in;
    // InputBytes::decompress returns false on this null before it changes anything.
    return nullptr;
}
