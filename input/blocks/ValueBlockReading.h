#ifndef HEATMAP_TEXT_VALUEBLOCKREADING_H
#define HEATMAP_TEXT_VALUEBLOCKREADING_H

#include <cstddef>
#include <cstdint>

#include "input/blocks/BlockReading.h"

// Whitespace-separated values into the cells of a matrix, up to the last but one: the block
// with the last value needed goes to the one thread, which then stops right after that
// value, as reading in order does.
class ValueBlockReading : public BlockReading {
public:
    ValueBlockReading(float* cells, std::uint64_t cellCount, const BlockSizes& blocks);

    const char* findCut(const char* p, const char* end) const override;
    const char* findLastCut(const char* p, const char* end) const override;
    void read(const char* p, const char* end, char before, float* values, Block& block) const override;
    bool accept(Block& block) override;
    void place(const float* values, Block& block) const override;
    std::size_t bufferLength(const BlockSizes& blocks) const override { return mostValues(blocks); }
    bool stopsReading(const char* p, const char* end) const override;

private:
    // A block of n bytes holds fewer than n / 2 + 2 values unless its tokens run together
    // ("1-1-1"), and such a block simply does not read whole.
    static std::size_t mostValues(const BlockSizes& blocks) { return (blocks.bytes + blocks.reach) / 2 + 2; }

    float* const cells;
    const std::uint64_t cellCount;
    const std::size_t length;
    std::uint64_t placedValues = 0;
};

// The same values, never held in cells: each block is numbered as it is taken, in text order,
// and its values go to parts once read, on the worker that read them. Parts (the bins of
// --fit, the spool of --tiles) add them in the blocks' order: numberNext() and
// add(number, values, firstCell, count).
template <typename Parts>
class ValueBlocksInto : public ValueBlockReading {
public:
    ValueBlocksInto(Parts& parts, std::uint64_t cellCount, const BlockSizes& blocks)
        : ValueBlockReading(nullptr, cellCount, blocks), parts(parts) {}

    bool accept(Block& block) override {
        if (!ValueBlockReading::accept(block)) return false;
        block.number = parts.numberNext();
        return true;
    }
    void place(const float* values, Block& block) const override {
        parts.add(block.number, values, block.start, block.values);
    }

private:
    Parts& parts;
};

#endif
