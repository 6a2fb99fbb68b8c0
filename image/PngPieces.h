#ifndef HEATMAP_IMAGE_PNGPIECES_H
#define HEATMAP_IMAGE_PNGPIECES_H

#include <cstddef>

// Where a PNG file's filtered rows are cut into pieces that are deflated each on its own: a
// fixed count of bytes, wherever that falls (inside a row too), so that the file's bytes depend
// on this number and never on the number of threads. Tests make the pieces tiny, to put cuts
// everywhere. Builds without libpng have it too: the stages pass it on whatever the format.
struct PngPieces {
    // 512 KiB: small enough that a 4000 x 4000 picture makes two pieces for each of 15 cores,
    // large enough that the 32 KiB before each piece, filtered again as its dictionary, add
    // little (bench/README.md, "PNG on every core").
    std::size_t filteredBytes = std::size_t(512) << 10;
};

#endif
