#ifndef HEATMAP_TEXT_HELDBLOCKS_H
#define HEATMAP_TEXT_HELDBLOCKS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "input/blocks/BlockSequence.h"

// The buffers in which a worker reading a file holds the values of a few blocks it has read,
// each until the block is known to take its place or not. A worker does not wait for the
// blocks before its own to be counted before it reads on: waiting there would cost a fifth of
// the reading time. A buffer's pages are only touched as far as values fill it.
class HeldBlocks {
public:
    static constexpr std::size_t kBuffers = 3;

    // Takes the buffers at once (address space: their pages are touched only as values fill
    // them), as many as blocks, at most kBuffers: a worker that cannot have them is to take no
    // block at all, rather than fail the run half-way. Throws std::bad_alloc.
    HeldBlocks(BlockSequence& sequence, std::size_t bufferLength, std::uint64_t blocks);

    // Places the blocks held whose fate is known, oldest first; with no buffer free, waits for
    // the oldest first.
    void makeRoom();

    // A free buffer for the next block's values, once makeRoom has made room; hold then says
    // which block it holds, once that block is done.
    float* freeBuffer();
    void hold(std::uint64_t block);

    // Waits for every block held, placing those that take their places.
    void placeAll();

private:
    struct Held {
        std::uint64_t block;
        std::size_t slot;
    };
    void settle(bool wait);

    BlockSequence& sequence;
    std::unique_ptr<float[]> buffers[kBuffers];
    std::vector<std::size_t> freeSlots;
    std::deque<Held> held;   // oldest first
};

#endif
