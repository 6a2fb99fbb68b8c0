#ifndef HEATMAP_TEXT_BLOCKSEQUENCE_H
#define HEATMAP_TEXT_BLOCKSEQUENCE_H

#include <cstddef>
#include <cstdint>
#include <deque>

#include "core/Workers.h"
#include "input/blocks/BlockReading.h"

// The blocks of one reading on workers and the order they take their places in: a block is
// taken once it and every block before it are read, if it read whole and the reading accepts
// it; the first that is not ends reading on workers there, and the one thread reads on from
// its start. What the workers share beyond the blocks (a reader handing them out) is kept
// under the order's lock too (InOrder::hold), since taking a block reads it there.
class BlockSequence {
public:
    explicit BlockSequence(BlockReading& reading)
        : reading(reading), order([this](std::uint64_t k) {
              Block& block = blocks[static_cast<std::size_t>(k)];
              return block.whole && this->reading.accept(block);
          }) {}
    BlockSequence(const BlockSequence&) = delete;
    BlockSequence& operator=(const BlockSequence&) = delete;

    BlockReading& reading;
    std::deque<Block> blocks;   // only ever grows at the back, so references to blocks stay valid
    InOrder order;              // done(k) once block k is read
};

#endif
