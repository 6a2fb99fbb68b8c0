#ifndef HEATMAP_TEXT_ZSTDSOURCE_H
#define HEATMAP_TEXT_ZSTDSOURCE_H

#include <cstddef>
#include <string>

#include "input/bytes/DecompressingSource.h"

struct ZSTD_DCtx_s;   // libzstd's, kept out of this header

// A zstd stream of one or more frames (skippable ones among them), decompressed through
// libzstd, with each frame's checksum checked where it has one. Windows up to 2 GiB are read,
// as `zstd -d --long=31` reads them (libzstd by itself stops at 128 MiB), where memory allows;
// a larger one, or one there is no memory for, fails naming its size, since it is no damage.
class ZstdSource : public DecompressingSource {
public:
    explicit ZstdSource(ByteSource& compressed);
    ~ZstdSource() override;

protected:
    std::size_t produce(char* to, std::size_t most) override;

private:
    ZSTD_DCtx_s* stream;
    bool frameOpen = false;   // a frame has begun and not ended: the input must not end here
    std::string frameHead;    // the first bytes of the frame taken in, which give its window
};

#endif
