#ifndef HEATMAP_TEXT_BLOCKREADING_H
#define HEATMAP_TEXT_BLOCKREADING_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "input/blocks/BlockSizes.h"
#include "input/formats/RowCells.h"

// No offset: none found, or none yet.
constexpr std::uint64_t kNoOffset = std::numeric_limits<std::uint64_t>::max();

// A block's outcome, written by the worker that read it, read by the others under the lock of
// the sequence the blocks are taken in.
struct Block {
    std::uint64_t begin = 0, end = 0;   // offsets in the text
    bool whole = false;                 // every byte of it read plainly: values and whitespace, or whole rows
    bool endsWithReturn = false;        // its last byte is a carriage return
    std::uint64_t values = 0;           // the values it holds, and their range
    std::uint64_t start = 0;            // the cell of its first value
    std::uint64_t number = 0;           // its place among the blocks taken, for a reading that
                                        // puts their results together in a sequence of its own
    std::unique_ptr<RowCells> rows;     // a table's rows, until they are added to the table
    float* destination = nullptr;       // where they go, when the worker copies them
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    std::uint64_t lines = 0;            // line ends in it
    std::uint64_t lineStart = kNoOffset;   // the offset past the last of them
    // From a pipe, the block's bytes, followed by the sentinel and its slack: kept until its
    // values are placed, since one thread may have to read on from here.
    std::unique_ptr<char[]> text;
    std::size_t length = 0;
    char before = '\0';                 // the byte before it
    bool readable = true;               // false: a token longer than a block's reach
};

// What a block is read as: values, or rows of a table.
class BlockReading {
public:
    virtual ~BlockReading() = default;
    // The first byte in [p, end) that a block may start right after, or end.
    virtual const char* findCut(const char* p, const char* end) const = 0;
    // Past the last byte in [p, end) that a block may start right after, or p.
    virtual const char* findLastCut(const char* p, const char* end) const = 0;
    // Reads block [p, end), which is followed by the sentinel and its slack, on some worker,
    // into that worker's buffer and block, and says in block.whole whether all of it read
    // plainly; before is the byte before p.
    virtual void read(const char* p, const char* end, char before, float* buffer, Block& block) const = 0;
    // Called under the lock, block after block in text order, for each block read whole:
    // whether it takes its place. The first that does not ends reading on workers there.
    virtual bool accept(Block& block) = 0;
    // On the worker that read an accepted block, outside the lock.
    virtual void place(const float* buffer, Block& block) const = 0;
    virtual std::size_t bufferLength(const BlockSizes& blocks) const = 0;
    // Whether [p, end), which holds no place to cut after, already holds a byte that stops
    // reading in order (a pipe's reader then hands it on at once, for the one thread to read
    // from, rather than wait for a writer who may be waiting for this program).
    virtual bool stopsReading(const char* /*p*/, const char* /*end*/) const { return false; }
    // Before the workers start, when the text is known to hold at most bytes more bytes.
    virtual void prepare(std::uint64_t /*bytes*/) {}
};

// Counts the line ends of a block [first, end) read whole, for the position where one thread
// goes on; before is the byte before it.
void countLines(const char* first, const char* end, char before, Block& block);

#endif
