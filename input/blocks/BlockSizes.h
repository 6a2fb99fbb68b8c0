#ifndef HEATMAP_TEXT_BLOCKSIZES_H
#define HEATMAP_TEXT_BLOCKSIZES_H

#include <cstddef>

// How the text is cut for reading on many threads. Tests make both tiny, so that blocks cut
// every kind of text at every place.
struct BlockSizes {
    std::size_t bytes = std::size_t(1) << 20;   // a block's nominal length
    std::size_t reach = std::size_t(64) << 10;  // how far past it the cut may move to find whitespace
};

// How the text is cut where it is read on more threads than one, by mode; tests make the
// blocks tiny.
struct ReadBlocks {
    BlockSizes values;                                                // the counts mode's
    BlockSizes rows = {std::size_t(512) << 10, std::size_t(512) << 10};   // a table's: cut after a line
};

#endif
