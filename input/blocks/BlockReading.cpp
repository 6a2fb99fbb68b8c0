/*
 * Counts a block's line ends and turns the last one's place into a text offset, from which
 * handOver derives a column.
 */
#include "input/blocks/BlockReading.h"

#include "input/numbers/TextBuffer.h"

void countLines(const char* first, const char* end, char before, Block& block) {
    const char* lineStart = nullptr;
    countLineEnds(first, end, before == '\r', block.lines, lineStart);
    if (lineStart) block.lineStart = block.begin + static_cast<std::uint64_t>(lineStart - first);
    block.endsWithReturn = end > first && end[-1] == '\r';
}
