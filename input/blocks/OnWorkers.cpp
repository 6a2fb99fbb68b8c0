#include "input/blocks/OnWorkers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "input/blocks/BlockSequence.h"
#include "input/blocks/Handover.h"
#include "input/blocks/FileBlocks.h"
#include "input/bytes/MemorySources.h"
#include "input/blocks/PipeBlocks.h"
#include "input/blocks/RowBlockReading.h"
#include "input/blocks/ValueBlockReading.h"

namespace {

// Where the workers start: the scanner's position.
struct Start {
    std::uint64_t offset;
    TextPosition at;
};

// Where one thread goes on, once the workers are done.
struct Rest {
    Handover summary;
    std::unique_ptr<ByteSource> held;
    std::unique_ptr<TextScanner> rest;   // nothing when the workers read nothing
};

// A regular file from the scanner's position on, fileStart in the file: read on the workers,
// and the descriptor left at the first byte the one thread reads. Nothing where the text left
// is no longer than one block, which is not worth a thread.
void readFile(BlockSequence& sequence, const FileStretch& file, Start start, TextScanner& replaced, ByteSource& source,
              bool decimalComma, const Workers& workers, const BlockSizes& blocks, Rest& result) {
    if (file.fileEnd < file.fileStart || file.fileEnd - file.fileStart <= blocks.bytes) return;
    const std::uint64_t blockCount = fileBlockCount(file, blocks);
    const Workers some(static_cast<int>(std::min<std::uint64_t>(blockCount, std::uint64_t(workers.count()))));
    sequence.reading.prepare(file.fileEnd - file.fileStart);
    readFileBlocks(sequence, file, decimalComma, some, blocks);
    result.summary = handOver(sequence, start.offset, start.at);
    // The rows of blocks read but not placed are for no one now: their memory goes before the
    // one thread takes its own.
    for (Block& block : sequence.blocks) block.rows.reset();
    // Where the workers placed nothing (the first block unusual, or no worker with memory for
    // its buffers), the caller's scanner reads on as it is, and no second buffer is taken.
    if (result.summary.stopBlock == 0) return;
    if (::lseek(file.descriptor, static_cast<off_t>(result.summary.resume - file.start + file.fileStart), SEEK_SET) < 0)
        throw ReadError(std::strerror(errno));
    replaced.releaseBuffer();   // its text is read again from the file
    result.rest = std::make_unique<TextScanner>(source);
}

constexpr std::size_t kHeldTextBufferBytes = std::size_t(128) << 10;

// Anything else, read on the workers by way of one more thread; the one thread then reads
// first what the workers took and did not place. Nothing where that thread cannot be had.
void readStream(BlockSequence& sequence, std::string pending, Start start, TextScanner& replaced, ByteSource& source,
                int descriptor, const Workers& workers, const BlockSizes& blocks, Rest& result) {
    {
        PipeBlocks pipe(sequence, pending, source, descriptor, start.offset, blocks);   // its spare buffers go with it
        if (!pipe.read(workers)) return;
    }
    result.summary = handOver(sequence, start.offset, start.at);
    for (Block& block : sequence.blocks) block.rows.reset();   // as for a file
    std::vector<HeldThenSource::Piece> held;
    for (std::uint64_t k = result.summary.stopBlock; k < sequence.blocks.size(); ++k) {
        Block& block = sequence.blocks[static_cast<std::size_t>(k)];
        held.push_back({std::move(block.text), block.length});
    }
    result.held = std::make_unique<HeldThenSource>(std::move(held), std::move(pending), source);
    replaced.releaseBuffer();   // its text is in pending
    // A smaller buffer than the one thread's own: the held text is in memory already, and the
    // memory a buffer of the usual size would take beside it is what a run on one thread,
    // which holds no such text, may have needed (under ulimit -v, for one).
    result.rest = std::make_unique<TextScanner>(*result.held, kHeldTextBufferBytes);
}

// Reads the text from the scanner's position on the workers, as reading asks, and sets up the
// one thread's scanner where they stopped.
Rest readOnWorkers(BlockReading& reading, TextScanner& scanner, ByteSource& source, int descriptor, bool decimalComma,
                   const Workers& workers, BlockSizes blocks) {
    Rest result;
    if (blocks.bytes == 0) blocks.bytes = 1;
    const Start start{scanner.offset(), scanner.position()};
    BlockSequence sequence(reading);
    struct stat info {};
    const off_t here = descriptor >= 0 ? ::lseek(descriptor, 0, SEEK_CUR) : off_t(-1);
    const bool regular = descriptor >= 0 && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && here >= 0;
    if (regular) {
        const FileStretch file{descriptor, static_cast<std::uint64_t>(here) - scanner.unread().size(),
                               static_cast<std::uint64_t>(info.st_size), start.offset};
        readFile(sequence, file, start, scanner, source, decimalComma, workers, blocks, result);
    } else {
        readStream(sequence, std::string(scanner.unread()), start, scanner, source, descriptor, workers, blocks, result);
    }
    if (result.rest) result.rest->resumeAt(result.summary.resume, result.summary.at, result.summary.afterReturn);
    return result;
}

}  // namespace

ValuesOnWorkers readValuesOnWorkers(TextScanner& scanner, ByteSource& source, int descriptor, bool decimalComma,
                                    float* cells, std::uint64_t cellCount, const Workers& workers, BlockSizes blocks) {
    if (blocks.bytes == 0) blocks.bytes = 1;
    ValueBlockReading reading(cells, cellCount, blocks);
    return readValuesOnWorkers(scanner, source, descriptor, decimalComma, reading, cellCount, workers, blocks);
}

ValuesOnWorkers readValuesOnWorkers(TextScanner& scanner, ByteSource& source, int descriptor, bool decimalComma,
                                    ValueBlockReading& reading, std::uint64_t cellCount, const Workers& workers,
                                    BlockSizes blocks) {
    ValuesOnWorkers result;
    if (workers.count() < 2 || cellCount < 2) return result;
    if (blocks.bytes == 0) blocks.bytes = 1;
    Rest rest = readOnWorkers(reading, scanner, source, descriptor, decimalComma, workers, blocks);
    if (!rest.rest) return result;
    result.held = std::move(rest.held);
    result.rest = std::move(rest.rest);
    result.count = rest.summary.placed;
    result.low = rest.summary.low;
    result.high = rest.summary.high;
    return result;
}

RowsOnWorkers readRowsOnWorkers(TextScanner& scanner, ByteSource& source, int descriptor, bool decimalComma,
                                TableReader& table, const Workers& workers, BlockSizes blocks) {
    if (table.rows() == 0) return RowsOnWorkers{};
    RowBlockReading reading(table);
    return readRowsOnWorkers(scanner, source, descriptor, decimalComma, reading, workers, blocks);
}

RowsOnWorkers readRowsOnWorkers(TextScanner& scanner, ByteSource& source, int descriptor, bool decimalComma,
                                RowBlockReading& reading, const Workers& workers, BlockSizes blocks) {
    RowsOnWorkers result;
    // After a carriage return at the very end of what the scanner holds, a line feed may
    // follow that belongs to the same line end: the one thread reads on from there.
    if (workers.count() < 2 || scanner.unread().empty()) return result;
    Rest rest = readOnWorkers(reading, scanner, source, descriptor, decimalComma, workers, blocks);
    result.held = std::move(rest.held);
    result.rest = std::move(rest.rest);
    return result;
}
