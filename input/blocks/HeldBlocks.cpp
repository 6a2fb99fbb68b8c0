/*
 * Moves a worker's buffers between a free list and a queue of blocks awaiting their turn, so that
 * it can read ahead. Each round calls makeRoom, freeBuffer, then hold.
 */
#include "input/blocks/HeldBlocks.h"

HeldBlocks::HeldBlocks(BlockSequence& sequence, std::size_t bufferLength, std::uint64_t blocks)
    : sequence(sequence) {
    const std::size_t count = blocks < kBuffers ? static_cast<std::size_t>(blocks) : kBuffers;
    for (std::size_t slot = 0; slot < count; ++slot) {
        buffers[slot].reset(new float[bufferLength]);
        freeSlots.push_back(slot);
    }
}

void HeldBlocks::makeRoom() { settle(freeSlots.empty()); }

float* HeldBlocks::freeBuffer() {
    // The slot stays on the list until hold takes it from the same end, so no slot may be freed in
    // between.
    return buffers[freeSlots.back()].get();
}

void HeldBlocks::hold(std::uint64_t block) {
    held.push_back({block, freeSlots.back()});
    freeSlots.pop_back();
}

void HeldBlocks::placeAll() {
    while (!held.empty()) settle(true);
}

// With wait, waits for the oldest to be decided first.
void HeldBlocks::settle(bool wait) {
    while (!held.empty() && (wait || sequence.order.decided(held.front().block))) {
        const Held oldest = held.front();
        if (sequence.order.taken(oldest.block))
            sequence.reading.place(buffers[oldest.slot].get(), sequence.blocks[static_cast<std::size_t>(oldest.block)]);
        held.pop_front();
        freeSlots.push_back(oldest.slot);
        // Only the oldest is waited for; later ones go only if already decided.
        wait = false;
    }
}
