/*
 * Keeps blocks of floats in a fixed pool of buffers until the sequence decides on them, then
 * places the taken ones and drops the rest, oldest first. Call makeRoom, fill freeBuffer, then
 * hold.
 */
#include "text/HeldBlocks.h"

HeldBlocks::HeldBlocks(BlockSequence& sequence, std::size_t bufferLength)
    : sequence(sequence), bufferLength(bufferLength) {
    for (std::size_t slot = 0; slot < kBuffers; ++slot) freeSlots.push_back(slot);
}

void HeldBlocks::makeRoom() { settle(freeSlots.empty()); }

float* HeldBlocks::freeBuffer() {
    const std::size_t slot = freeSlots.back();
    // Allocated on first use, then reused; the slot stays free until hold pops it.
    if (!buffers[slot]) buffers[slot].reset(new float[bufferLength]);
    return buffers[slot].get();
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
        // One freed slot is enough, so later blocks must already be decided.
        wait = false;
    }
}
