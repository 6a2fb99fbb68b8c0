#include "input/blocks/Handover.h"

Handover handOver(BlockSequence& sequence, std::uint64_t start, TextPosition startPosition) {
    Handover summary;
    summary.resume = start;
    std::uint64_t lines = 0, lineStart = kNoOffset;
    // Every block before the first not taken was taken: a stop ends the sequence there, and
    // without one the workers end only once every block is.
    const std::uint64_t taken = sequence.order.takenCount();
    std::uint64_t k = 0;
    for (; k < taken; ++k) {
        const Block& block = sequence.blocks[static_cast<std::size_t>(k)];
        summary.placed += block.values;
        if (block.low < summary.low) summary.low = block.low;      // in text order, the first of equals stays
        if (block.high > summary.high) summary.high = block.high;
        lines += block.lines;
        if (block.lineStart != kNoOffset) lineStart = block.lineStart;
        summary.resume = block.end;
        summary.afterReturn = block.endsWithReturn || (block.begin == block.end && summary.afterReturn);
    }
    summary.stopBlock = k;
    summary.at.line = startPosition.line + lines;
    summary.at.column = lineStart != kNoOffset ? summary.resume - lineStart + 1
                                               : startPosition.column + (summary.resume - start);
    return summary;
}
