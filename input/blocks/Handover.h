#ifndef HEATMAP_TEXT_HANDOVER_H
#define HEATMAP_TEXT_HANDOVER_H

#include <cstdint>
#include <limits>

#include "input/blocks/BlockSequence.h"
#include "input/numbers/TextBuffer.h"

// The outcome, once the workers are done: the range of the blocks placed, and where the one
// thread goes on.
struct Handover {
    std::uint64_t placed = 0;       // values
    std::uint64_t resume = 0;       // the offset of the first block not placed, or the end of the last
    std::uint64_t stopBlock = 0;    // its index
    TextPosition at{};
    bool afterReturn = false;
    float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
};

// The blocks taken, put together in text order; the workers read from offset start, at
// startPosition, on.
Handover handOver(BlockSequence& sequence, std::uint64_t start, TextPosition startPosition);

#endif
