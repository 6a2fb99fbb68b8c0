#ifndef HEATMAP_TEXT_ZSTDSOURCE_H
#define HEATMAP_TEXT_ZSTDSOURCE_H

#include <cstddef>

#include "input/bytes/DecompressingSource.h"

struct ZSTD_DCtx_s;   // libzstd's, kept out of this header

// A zstd stream of one or more frames (skippable ones among them), decompressed through
// libzstd, with each frame's checksum checked where it has one. A window larger than libzstd
// allows by default (128 MiB, as `zstd -d` without --memory) is refused as zstd refuses it.
class ZstdSource : public DecompressingSource {
public:
    explicit ZstdSource(ByteSource& compressed);
    ~ZstdSource() override;

protected:
    std::size_t produce(char* to, std::size_t most) override;

private:
    ZSTD_DCtx_s* stream;
    bool frameOpen = false;   // a frame has begun and not ended: the input must not end here
};

#endif
