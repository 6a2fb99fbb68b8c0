#include "input/blocks/PipeBlocks.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "input/numbers/TextBuffer.h"

namespace {

// How long the reader of a pipe waits for more text before it hands on a short block: a
// writer that pauses may be waiting for nothing but this program to finish.
constexpr int kPauseMilliseconds = 1;

// How often a reader that cannot be woken looks whether it is asked to stop.
constexpr int kLookForStopMilliseconds = 10;

}  // namespace

PipeBlocks::PipeBlocks(BlockSequence& sequence, std::string& pending, ByteSource& source, int descriptor,
                       std::uint64_t start, const BlockSizes& blocks)
    : sequence(sequence),
      reading(sequence.reading),
      pending(pending),
      source(source),
      descriptor(descriptor),
      blocks(blocks),
      most(blocks.bytes + blocks.reach),
      bufferBytes(most + 1 + TextBuffer::kLoadSlack),
      offset(start) {
    canWait = descriptor >= 0 && source.mayWait();
    // Without a wake-up pipe (no descriptor left: ulimit -n), the reader looks for a stop every
    // few milliseconds instead of being woken.
    woken = canWait && ::pipe2(wake, O_CLOEXEC) == 0;
    sequence.order.alsoWake(blockAdded);
    sequence.order.alsoWake(textFreed);
}

PipeBlocks::~PipeBlocks() {
    if (!woken) return;
    ::close(wake[0]);
    ::close(wake[1]);
}

bool PipeBlocks::read(const Workers& workers) {
    // Each worker may hold a block's text while it reads it, and two more wait for workers.
    mostHoldingText = std::uint64_t(workers.count()) + 2;
    const auto readOnWorkers = [&] {
        try {
            workers.run([&](int) { work(); });
        } catch (...) {
            stop();
            throw;
        }
        stop();
    };
    return workers.runBeside(readOnWorkers, [&] { runReader(); });
}

void PipeBlocks::runReader() {
    // A pipe of the default 64 KiB makes the writer and the reader take turns every 64 KiB;
    // the largest the system allows lets each run longer. Harmless where it fails.
    if (descriptor >= 0) (void)::fcntl(descriptor, F_SETPIPE_SZ, 1 << 20);
    try {
        readInOrder();
    } catch (...) {
        sequence.order.fail();   // before the workers hear that the reader is done
        endReading();
        throw;
    }
    endReading();
}

void PipeBlocks::endReading() {
    const std::unique_lock<std::mutex> hold = sequence.order.hold();
    readerDone = true;
    blockAdded.notify_all();
}

void PipeBlocks::readInOrder() {
    // Without a buffer, no block: the one thread reads the whole text, pending first. Room is
    // made in pending at once for the text the buffer may hold at the end, which goes back
    // there: an allocation then could fail, and lose text.
    try {
        pending.reserve(pending.size() + bufferBytes);
        buffer.reset(new char[bufferBytes]);
    } catch (const std::bad_alloc&) {
        return;
    }
    filled = std::min(pending.size(), most);
    std::memcpy(buffer.get(), pending.data(), filled);
    pending.erase(0, filled);
    while (!atEnd) {
        Block block;
        std::size_t cut = 0;
        if (!waitForRoom() || !gatherBlock(cut, block.readable)) break;
        handOn(std::move(block), cut);
    }
    if (filled > 0) pending.insert(0, buffer.get(), filled);   // for the one thread
}

bool PipeBlocks::waitForRoom() {
    std::unique_lock<std::mutex> hold = sequence.order.hold();
    textFreed.wait(hold, [&] { return holdingText < mostHoldingText || quit || sequence.order.stopped(hold); });
    return !quit && !sequence.order.stopped(hold);
}

// Reads on until the buffer holds a block to hand on, the text before cut: up to the last place
// reading may cut after, the end of the text, or (readable false) a token that fills it.
bool PipeBlocks::gatherBlock(std::size_t& cut, bool& readable) {
    for (std::size_t target = blocks.bytes;; target = most) {
        if (!gather(target)) return false;
        if (atEnd) {
            cut = filled;
            return true;
        }
        cut = static_cast<std::size_t>(reading.findLastCut(buffer.get(), buffer.get() + filled) - buffer.get());
        if (cut > 0) return true;
        // A token beyond the reach, or one that stops reading (a byte no number holds, which
        // may be all the writer sends until this program ends): the one thread's to read.
        if (filled == most || reading.stopsReading(buffer.get(), buffer.get() + filled)) {
            cut = filled;
            readable = false;
            atEnd = true;
            return true;
        }
    }
}

// Reads until the buffer holds target bytes, the text ends, or (with a place to cut in it
// already) nothing more comes within a moment.
bool PipeBlocks::gather(std::size_t target) {
    while (filled < target) {
        if (!pending.empty()) {   // the scanner's text beyond one block
            const std::size_t count = std::min(pending.size(), target - filled);
            std::memcpy(buffer.get() + filled, pending.data(), count);
            pending.erase(0, count);
            filled += count;
            continue;
        }
        if (canWait) {
            pollfd waits[2] = {{descriptor, POLLIN, 0}, {woken ? wake[0] : -1, POLLIN, 0}};
            const bool cutHere = reading.findCut(buffer.get(), buffer.get() + filled) != buffer.get() + filled;
            const bool stopHere = !cutHere && reading.stopsReading(buffer.get(), buffer.get() + filled);
            const int wait = cutHere || stopHere ? kPauseMilliseconds : woken ? -1 : kLookForStopMilliseconds;
            const int ready = ::poll(waits, 2, wait);
            if (ready < 0) {
                if (errno == EINTR) continue;
                throw ReadError(std::strerror(errno));
            }
            if (waits[1].revents != 0) return false;
            if (ready == 0 && wait == kLookForStopMilliseconds) {
                const std::unique_lock<std::mutex> hold = sequence.order.hold();
                if (quit) return false;
                continue;
            }
            if (ready == 0) return true;
        }
        const std::size_t got = source.read(buffer.get() + filled, target - filled);
        filled += got;
        if (got == 0) {
            atEnd = true;
            return true;
        }
    }
    return true;
}

// The block keeps the buffer, up to cut; what follows the cut starts the next one.
void PipeBlocks::handOn(Block block, std::size_t cut) {
    std::unique_ptr<char[]> next;
    {
        const std::unique_lock<std::mutex> hold = sequence.order.hold();
        if (!spareText.empty()) {
            next = std::move(spareText.back());
            spareText.pop_back();
        }
    }
    if (!next) {
        try {
            next.reset(new char[bufferBytes]);
        } catch (const std::bad_alloc&) {
            // No room for the next block's text: this one goes on with all the buffer holds,
            // for the one thread to read from (it may end inside a token), and the reading on
            // workers ends with it.
            cut = filled;
            block.readable = false;
            atEnd = true;
        }
    }
    if (next) std::memcpy(next.get(), buffer.get() + cut, filled - cut);
    filled -= cut;
    block.begin = offset;
    block.end = offset + cut;
    block.before = before;
    block.length = cut;
    if (cut > 0) before = buffer[cut - 1];
    std::memset(buffer.get() + cut, 0, 1 + TextBuffer::kLoadSlack);
    block.text = std::move(buffer);
    buffer = std::move(next);
    offset += cut;
    const std::unique_lock<std::mutex> hold = sequence.order.hold();
    sequence.blocks.push_back(std::move(block));
    ++holdingText;
    blockAdded.notify_one();
}

void PipeBlocks::work() {
    // A worker that cannot get its buffer takes no block, and leaves its share to the others.
    std::unique_ptr<float[]> values;
    try {
        values.reset(new float[reading.bufferLength(blocks)]);
    } catch (const std::bad_alloc&) {
        return;
    }
    try {
        std::uint64_t k = 0;
        while (Block* block = nextBlock(k)) {
            if (block->readable)
                reading.read(block->text.get(), block->text.get() + block->length, block->before, values.get(), *block);
            sequence.order.done(k);
            if (!sequence.order.taken(k)) continue;   // its text stays, for the one thread
            reading.place(values.get(), *block);
            freeText(*block);
        }
    } catch (...) {
        sequence.order.fail();
        throw;
    }
}

Block* PipeBlocks::nextBlock(std::uint64_t& k) {
    std::unique_lock<std::mutex> hold = sequence.order.hold();
    blockAdded.wait(hold, [&] {
        return handedOut < sequence.blocks.size() || readerDone || sequence.order.stopped(hold);
    });
    if (sequence.order.stopped(hold) || handedOut == sequence.blocks.size()) return nullptr;
    k = handedOut++;
    return &sequence.blocks[static_cast<std::size_t>(k)];   // stays where it is while the reader adds blocks
}

void PipeBlocks::freeText(Block& block) {
    const std::unique_lock<std::mutex> hold = sequence.order.hold();
    spareText.push_back(std::move(block.text));
    --holdingText;
    textFreed.notify_one();
}

// The workers are done: only the reader may still wait, for room or for a writer.
void PipeBlocks::stop() {
    {
        const std::unique_lock<std::mutex> hold = sequence.order.hold();
        quit = true;
        textFreed.notify_all();
    }
    if (woken) {
        const char byte = 0;
        const ssize_t ignored = ::write(wake[1], &byte, 1);
        (void)ignored;
    }
}
