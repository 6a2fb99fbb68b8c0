#ifndef HEATMAP_IMAGE_PNGPIECES_H
#define HEATMAP_IMAGE_PNGPIECES_H

#include <cstddef>

// Where a PNG file's filtered rows are cut into pieces that are deflated each on its own: a
// fixed count of bytes, wherever that falls (inside a row too), so that the file's bytes depend
// on this number and never on the number of threads. Tests make the pieces tiny, to put cuts
// everywhere. Builds without PNG output have it too: the stages pass it on whatever the format.
struct PngPieces {
    // 256 KiB, measured (bench/README.md, "PNG on every core"): smaller pictures get enough
    // pieces for every core (a million pixels, 8 to 14% faster than in pieces of 512 KiB), at
    // 3% more CPU time at 8000 x 8000 (the 32 KiB before each piece is filtered again as its
    // dictionary) and no measurable difference in wall time there.
    std::size_t filteredBytes = std::size_t(256) << 10;
};

#endif
