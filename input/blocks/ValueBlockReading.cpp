/*
 * Parses a block of whitespace-separated numbers into the worker's own buffer, then copies them
 * into the matrix. read touches only its block and buffer; accept, called in text order, assigns
 * the block its range of cells, which place then fills.
 */
#include "input/blocks/ValueBlockReading.h"

#include <algorithm>
#include <cstring>

#include "input/numbers/Characters.h"
#include "input/numbers/TokenRun.h"

ValueBlockReading::ValueBlockReading(float* cells, std::uint64_t cellCount, const BlockSizes& blocks)
    : cells(cells), cellCount(cellCount), length(mostValues(blocks)) {}

const char* ValueBlockReading::findCut(const char* p, const char* end) const { return std::find_if(p, end, isSpace); }

// Returns p where there is no whitespace, which means no cut; "12 3" is cut just before the 3.
const char* ValueBlockReading::findLastCut(const char* p, const char* end) const {
    while (end > p && !isSpace(end[-1])) --end;
    return end;
}

void ValueBlockReading::read(const char* p, const char* end, char before, float* values, Block& block) const {
    const char* const first = p;
    const char* tokenEnd = p;
    block.values = readTokenRun(p, end, values, length, tokenEnd);
    while (isSpace(*p)) ++p;
    block.whole = p == end;
    if (!block.whole) return;
    float low = block.low, high = block.high;
    for (std::uint64_t k = 0; k < block.values; ++k) {
        const float value = values[k];
        if (value > high) high = value;
        if (value < low) low = value;
    }
    block.low = low;
    block.high = high;
    countLines(first, end, before, block);
}

bool ValueBlockReading::accept(Block& block) {
    // With 10 cells and 6 placed, 3 values are taken but 4 refused, so placedValues never passes
    // cellCount and the subtraction cannot wrap.
    if (cellCount - placedValues <= block.values) return false;   // all of them, with a cell to spare
    block.start = placedValues;
    placedValues += block.values;
    return true;
}

void ValueBlockReading::place(const float* values, Block& block) const {
    std::memcpy(cells + block.start, values, block.values * sizeof(float));
}

// Whitespace counts as such a byte too, so this is asked only of text without a cut.
bool ValueBlockReading::stopsReading(const char* p, const char* end) const {
    // A byte no number holds: the one thread's read stops there, without more text.
    return std::find_if(p, end, [](char c) {
               return !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E';
           }) != end;
}
