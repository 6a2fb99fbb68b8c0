#ifndef HEATMAP_TEXT_FILEBLOCKS_H
#define HEATMAP_TEXT_FILEBLOCKS_H

#include <cstdint>

#include "core/Workers.h"
#include "input/blocks/BlockSequence.h"

// Where the blocks of a regular file lie: the file's bytes [fileStart, fileEnd) are the text
// from offset start on.
struct FileStretch {
    int descriptor;
    std::uint64_t fileStart, fileEnd;
    std::uint64_t start;
};

// How many blocks the stretch is cut into.
std::uint64_t fileBlockCount(const FileStretch& file, const BlockSizes& blocks);

// A regular file: worker after worker takes the next block and reads its bytes itself, at
// its own offsets, with commas made points where decimalComma says. Every block is in
// sequence.blocks, read or not, once this returns.
void readFileBlocks(BlockSequence& sequence, const FileStretch& file, bool decimalComma, const Workers& workers,
                    const BlockSizes& blocks);

#endif
