#ifndef HEATMAP_TEXT_DECOMPRESSORS_H
#define HEATMAP_TEXT_DECOMPRESSORS_H

#include <memory>

#include "input/bytes/DecompressingSource.h"

// The decompressors' factory, apart from their base class, which each of them includes.

// A source that decompresses compressed, or nothing where this build has no library for it.
std::unique_ptr<DecompressingSource> makeDecompressingSource(Compression compression, ByteSource& compressed);

#endif
