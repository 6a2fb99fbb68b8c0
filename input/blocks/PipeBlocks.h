#ifndef HEATMAP_TEXT_PIPEBLOCKS_H
#define HEATMAP_TEXT_PIPEBLOCKS_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Workers.h"
#include "input/blocks/BlockSequence.h"
#include "input/bytes/ByteSource.h"

// Anything but a regular file: one more thread, the reader, reads the text in order and cuts
// it into blocks for the workers. From a pipe it hands on what has arrived whenever the writer
// pauses, so that the last value needed is read as soon as it comes, as it is without workers;
// and it waits for the writer together with a wake-up pipe, so that it can be stopped while
// the writer is silent.
class PipeBlocks {
public:
    // pending holds text taken from source already (what the scanner holds past its
    // position), which comes first; the text read and in no block is left there, for the one
    // thread. The text is offset start on; descriptor is the one source reads, or -1.
    PipeBlocks(BlockSequence& sequence, std::string& pending, ByteSource& source, int descriptor, std::uint64_t start,
               const BlockSizes& blocks);
    ~PipeBlocks();
    PipeBlocks(const PipeBlocks&) = delete;
    PipeBlocks& operator=(const PipeBlocks&) = delete;

    // Reads the blocks on the workers, with the reader on a thread beside them; false, having
    // read nothing, where there is no thread to be had for the reader.
    bool read(const Workers& workers);

private:
    // On the reader's thread.
    void runReader();
    void readInOrder();
    bool waitForRoom();                                  // false when asked to stop
    bool gatherBlock(std::size_t& cut, bool& readable);  // false when asked to stop
    bool gather(std::size_t target);                     // false when asked to stop
    void handOn(Block block, std::size_t cut);
    void endReading();
    // On each worker.
    void work();
    Block* nextBlock(std::uint64_t& k);   // nullptr: no more blocks for workers
    void freeText(Block& block);
    // On the caller's, once the workers are done.
    void stop();

    BlockSequence& sequence;
    const BlockReading& reading;
    std::string& pending;
    ByteSource& source;
    const int descriptor;
    const BlockSizes blocks;
    const std::size_t most;          // the most bytes a block holds
    const std::size_t bufferBytes;   // a block's buffer: those, the sentinel and its slack
    int wake[2] = {-1, -1};          // written to stop the reader while it waits for a writer
    bool canWait = false;            // whether the reader waits with poll
    bool woken = false;              // and can be woken from it through wake
    std::uint64_t mostHoldingText = 0;

    // The reader's own: the text after the last block handed on.
    std::unique_ptr<char[]> buffer;
    std::size_t filled = 0;
    std::uint64_t offset;
    char before = '\0';
    bool atEnd = false;

    // Shared, under the sequence's lock.
    std::condition_variable blockAdded;   // for workers waiting for the reader
    std::condition_variable textFreed;    // for the reader waiting for room
    std::uint64_t handedOut = 0;          // the next block for a worker
    std::uint64_t holdingText = 0;        // blocks whose text is not placed yet
    bool readerDone = false;
    bool quit = false;                    // the reader is asked to stop
    std::vector<std::unique_ptr<char[]>> spareText;   // buffers of blocks placed, for the reader to fill again
};

#endif
