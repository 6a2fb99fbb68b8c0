#ifndef HEATMAP_TEXT_ONWORKERS_H
#define HEATMAP_TEXT_ONWORKERS_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Workers.h"
#include "input/blocks/BlockSizes.h"
#include "input/bytes/ByteSource.h"
#include "input/formats/TableReader.h"
#include "input/numbers/TextScanner.h"

class ValueBlockReading;
class RowBlockReading;

// What reading values on many threads leaves to the one reader that finishes the job.
struct ValuesOnWorkers {
    std::uint64_t count = 0;   // cells [0, count) hold the text's first count values
    // Their least and greatest, the first of equal ones (-0 before 0): what bound() on each in
    // text order would make of a range. Only meaningful when count > 0.
    float low = 0.0f, high = 0.0f;
    // Where one thread goes on: the text that follows those values, with offsets and positions
    // counted from the start of the whole text. Nothing when the workers read nothing and the
    // caller's scanner goes on as it is.
    std::unique_ptr<ByteSource> held;    // what rest reads first, taken from the source already
    std::unique_ptr<TextScanner> rest;
};

// Reads the whitespace-separated values that follow the scanner's position into cells, as
// repeated readFloats calls would, on the workers: the text is cut into blocks at whitespace,
// each block is read on some worker into a buffer of its own, and a block's values go to their
// cells once the blocks before it have been counted. Reading on workers ends at the first
// block that does not read whole and plainly (a token that is no number, or too long for one
// pass, or a NUL byte) and at the block that holds the last value the cells need, which is
// left to rest, so that everything that depends on where reading ends (the first bad value,
// what follows the last value needed, the positions messages name) is found by one thread
// reading the text in order, exactly as it would be without workers. So count < cellCount.
//
// source is what the scanner reads from, descriptor the file beneath it: a regular file is
// read by every worker at its own offsets (pread), with commas made points where
// decimalComma says; anything else by one more thread, in order, through source, which then
// already makes them points. Where rest is something, the scanner must not be used for
// reading afterwards. It is nothing where the text is too short for more than one block, or
// where no thread can be had for the reader of a pipe: the caller's scanner then reads it all.
ValuesOnWorkers readValuesOnWorkers(TextScanner& scanner, ByteSource& source, int descriptor, bool decimalComma,
                                    float* cells, std::uint64_t cellCount, const Workers& workers,
                                    BlockSizes blocks = {});

// The same, with the values of the blocks that take their places going where reading puts
// them (the bins of a picture that fits, say) rather than into cells; reading is made for
// cellCount cells and these blocks.
class ValueBlockReading;
ValuesOnWorkers readValuesOnWorkers(TextScanner& scanner, ByteSource& source, int descriptor, bool decimalComma,
                                    ValueBlockReading& reading, std::uint64_t cellCount, const Workers& workers,
                                    BlockSizes blocks);

// What reading a table's rows on many threads leaves to the one reader that finishes the job:
// the text after the rows added, as in ValuesOnWorkers; nothing when the workers read nothing.
struct RowsOnWorkers {
    std::unique_ptr<ByteSource> held;
    std::unique_ptr<TextScanner> rest;
};

// Reads the rows that follow the scanner's position into table, as table.readRows would, on
// the workers: the text is cut into blocks after line feeds, each block is read on some worker
// by a reader of rows (RowReader) into cells of its own, and a block's rows are added to the
// table once the blocks before it are. Reading on workers ends at the first block that does not read whole
// (a problem of any kind, a line longer than the reach), or that would make the table too
// large; rest reads on from there, so that what stops the table and where is found by one
// thread in order. The table has read its first data row, and the scanner stands at the
// start of the line after it. source and descriptor are as for readValuesOnWorkers.
RowsOnWorkers readRowsOnWorkers(TextScanner& scanner, ByteSource& source, int descriptor, bool decimalComma,
                                TableReader& table, const Workers& workers,
                                BlockSizes blocks);

// The same, with the rows of the blocks that take their places going where reading puts them
// rather than into its table, which has read its first data row.
RowsOnWorkers readRowsOnWorkers(TextScanner& scanner, ByteSource& source, int descriptor, bool decimalComma,
                                RowBlockReading& reading, const Workers& workers, BlockSizes blocks);

#endif
