#include "input/blocks/FileBlocks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "input/blocks/FileWindow.h"
#include "input/blocks/HeldBlocks.h"
#include "input/numbers/TextBuffer.h"

namespace {

// The blocks of one file and the workers that read them.
class FileBlocks {
public:
    FileBlocks(BlockSequence& sequence, const FileStretch& file, bool decimalComma, const BlockSizes& blocks)
        : sequence(sequence), file(file), decimalComma(decimalComma), blocks(blocks),
          blockCount(fileBlockCount(file, blocks)) {
        sequence.blocks.resize(static_cast<std::size_t>(blockCount));
    }

    // One worker: takes the next block until there are none or the sequence has stopped. A
    // worker that cannot get its buffers takes none, and leaves its share to the others (where
    // no worker can, the one thread reads the whole text in order): a text one thread reads
    // under a limit on memory never fails on more.
    void work() {
        std::unique_ptr<HeldBlocks> held;
        std::unique_ptr<FileWindow> window;
        try {
            held = std::make_unique<HeldBlocks>(sequence, sequence.reading.bufferLength(blocks), blockCount);
            window = std::make_unique<FileWindow>(file.descriptor, 1 + blocks.bytes + blocks.reach + 1 + TextBuffer::kLoadSlack);
        } catch (const std::bad_alloc&) {
            return;
        }
        try {
            work(*held, *window);
        } catch (...) {
            sequence.order.fail();
            throw;
        }
    }

private:
    void work(HeldBlocks& held, FileWindow& window) {
        for (;;) {
            held.makeRoom();
            std::uint64_t k;
            if (sequence.order.stopped() || (k = next.fetch_add(1)) >= blockCount) break;
            readBlock(k, window, held.freeBuffer());
            sequence.order.done(k);
            held.hold(k);
        }
        held.placeAll();
    }

    std::uint64_t nominal(std::uint64_t k) const { return k < blockCount ? file.fileStart + k * blocks.bytes : file.fileEnd; }

    // Where block k ends in the file, with the window at its start; kNoOffset where no cut
    // lies within the reach, or the file is not as long as it was.
    std::uint64_t endOf(std::uint64_t k, FileWindow& window) {
        // The last block asks for one byte more than the file had, to see that it has not grown.
        if (k + 1 == blockCount) return window.holdUpTo(file.fileEnd + 1) == file.fileEnd ? file.fileEnd : kNoOffset;
        window.holdUpTo(nominal(k + 1));
        return window.cut(nominal(k + 1), std::min(nominal(k + 1) + blocks.reach, file.fileEnd), sequence.reading);
    }

    // Finds block k's cuts and reads it into buffer. From the byte before the block (a byte to
    // cut after there lets it start at its nominal offset) to at most the reach past its end.
    void readBlock(std::uint64_t k, FileWindow& window, float* buffer) {
        Block& block = sequence.blocks[static_cast<std::size_t>(k)];
        window.moveTo(k == 0 ? file.fileStart : nominal(k) - 1);
        const std::uint64_t begin =
            k == 0 ? file.fileStart
                   : window.cut(nominal(k), std::min(nominal(k) + blocks.reach, file.fileEnd), sequence.reading);
        if (begin == kNoOffset) return;   // not whole: the one thread reads on from here
        const std::uint64_t end = endOf(k, window);
        if (end == kNoOffset) return;
        block.begin = begin - file.fileStart + file.start;
        block.end = end - file.fileStart + file.start;
        char* text = window.data(begin);
        char* textEnd = window.data(end);
        if (decimalComma) std::replace(text, textEnd, ',', '.');
        std::memset(textEnd, 0, 1 + TextBuffer::kLoadSlack);
        sequence.reading.read(text, textEnd, k == 0 ? '\0' : text[-1], buffer, block);
    }

    BlockSequence& sequence;
    const FileStretch file;
    const bool decimalComma;
    const BlockSizes blocks;
    const std::uint64_t blockCount;
    std::atomic<std::uint64_t> next{0};
};

}  // namespace

std::uint64_t fileBlockCount(const FileStretch& file, const BlockSizes& blocks) {
    return (file.fileEnd - file.fileStart + blocks.bytes - 1) / blocks.bytes;
}

void readFileBlocks(BlockSequence& sequence, const FileStretch& file, bool decimalComma, const Workers& workers,
                    const BlockSizes& blocks) {
    FileBlocks fileBlocks(sequence, file, decimalComma, blocks);
    workers.run([&](int) { fileBlocks.work(); });
}
