#include "text/BlockReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "text/Characters.h"
#include "text/TableReader.h"
#include "text/TextBuffer.h"
#include "text/TokenRun.h"

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// How long the reader of a pipe waits for more text before it hands on a short block: a
// writer that pauses may be waiting for nothing but this program to finish.
constexpr int kPauseMilliseconds = 1;

// How many blocks' values a worker reading a file may hold at once, waiting to place them.
constexpr std::size_t kBuffersPerWorker = 3;

// A block's outcome, written by the worker that read it, read by the others under the lock.
struct Block {
    std::uint64_t begin = 0, end = 0;   // offsets in the text
    bool done = false;
    bool whole = false;                 // every byte of it read plainly: values and whitespace, or whole rows
    bool endsWithReturn = false;        // its last byte is a carriage return
    std::uint64_t values = 0;           // the values it holds, and their range
    std::uint64_t start = 0;            // the cell of its first value
    std::unique_ptr<TableReader> rows;  // a table's rows, until they are added to the table
    float* destination = nullptr;       // where they go, when the worker copies them
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    std::uint64_t lines = 0;            // line ends in it
    std::uint64_t lineStart = kNone;    // the offset past the last of them
    // From a pipe, the block's bytes, followed by the sentinel and its slack: kept until its
    // values are placed, since one thread may have to read on from here.
    std::unique_ptr<char[]> text;
    std::size_t length = 0;
    char before = '\0';                 // the byte before it
    bool readable = true;               // false: a token longer than a block's reach
};

// What a block is read as: values, or rows of a table.
class Reading {
public:
    virtual ~Reading() = default;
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
    virtual std::size_t bufferLength(const Blocks& blocks) const = 0;
    // Before the workers start, when the text is known to hold at most bytes more bytes.
    virtual void prepare(std::uint64_t /*bytes*/) {}
};

// What the workers share: the blocks, and how far they have been counted into cells.
class Placement {
public:
    explicit Placement(Reading& reading) : reading(reading) {}

    std::mutex lock;
    std::condition_variable changed;      // blocks counted, or reading on workers ended
    std::condition_variable blockAdded;   // for workers waiting for the reader
    std::condition_variable textFreed;    // for the reader waiting for room
    std::deque<Block> blocks;   // only ever grows at the back, so references to blocks stay valid
    std::uint64_t stopAt = kNone;   // the first block not placed, once known
    bool failed = false;            // a thread gave up with an exception

    // Records block k as read and waits until its cells are known: true when its values are to
    // be placed (from block.start on), false when reading on workers ends before or at it.
    bool publish(std::uint64_t k) {
        std::unique_lock<std::mutex> hold(lock);
        record(k);
        return await(k, hold);
    }

    // Records block k as read, and goes on without waiting.
    void publishOnly(std::uint64_t k) {
        const std::lock_guard<std::mutex> hold(lock);
        record(k);
    }

    // Whether block k, published, is to be placed: waits until that is known.
    bool placed(std::uint64_t k) {
        std::unique_lock<std::mutex> hold(lock);
        return await(k, hold);
    }

    // Whether block k is known to be placed or not, without waiting.
    bool decided(std::uint64_t k) {
        const std::lock_guard<std::mutex> hold(lock);
        return counted > k || stopAt <= k || failed;
    }

    void fail() {
        const std::lock_guard<std::mutex> hold(lock);
        failed = true;
        wakeEveryone();
    }

    // With the lock held, after a change every waiter must see.
    void wakeEveryone() {
        changed.notify_all();
        blockAdded.notify_all();
        textFreed.notify_all();
    }

    bool stopped() {
        const std::lock_guard<std::mutex> hold(lock);
        return stopAt != kNone || failed;
    }

    // For text read in order by one more thread: the next block for a worker, how many blocks
    // hold text, whether the reader is done, and whether it is asked to stop.
    std::uint64_t taken = 0;
    std::uint64_t holdingText = 0;
    bool readerDone = false;
    bool quit = false;
    std::vector<std::unique_ptr<char[]>> spareText;   // buffers of blocks placed, for the reader to fill again

    Reading& reading;

private:
    // With the lock held: marks block k done and counts on as far as the blocks read so far allow.
    void record(std::uint64_t k) {
        blocks[k].done = true;
        // Count on as far as the blocks read so far allow.
        const std::uint64_t countedBefore = counted;
        while (counted < blocks.size() && blocks[counted].done && stopAt == kNone) {
            Block& block = blocks[counted];
            if (!block.whole || !reading.accept(block)) {
                stopAt = counted;
                break;
            }
            ++counted;
        }
        if (stopAt != kNone) wakeEveryone();
        else if (counted != countedBefore) changed.notify_all();
    }

    bool await(std::uint64_t k, std::unique_lock<std::mutex>& hold) {
        changed.wait(hold, [&] { return counted > k || stopAt <= k || failed; });
        return counted > k;
    }

    std::uint64_t counted = 0;   // blocks [0, counted) are placed
};

// Counts the line ends of a block read whole, for the position where one thread goes on.
void countLines(const char* first, const char* end, char before, Block& block) {
    const char* lineStart = nullptr;
    countLineEnds(first, end, before == '\r', block.lines, lineStart);
    if (lineStart) block.lineStart = block.begin + static_cast<std::uint64_t>(lineStart - first);
    block.endsWithReturn = end > first && end[-1] == '\r';
}

// Whitespace-separated values into the cells of a matrix, up to the last but one: the block
// with the last value needed goes to the one thread, which then stops right after that
// value, as reading in order does.
class ValueReading : public Reading {
public:
    ValueReading(float* cells, std::uint64_t cellCount, const Blocks& blocks)
        : cells(cells), cellCount(cellCount), length(mostValues(blocks)) {}

    const char* findCut(const char* p, const char* end) const override { return std::find_if(p, end, isSpace); }
    const char* findLastCut(const char* p, const char* end) const override {
        while (end > p && !isSpace(end[-1])) --end;
        return end;
    }

    void read(const char* p, const char* end, char before, float* values, Block& block) const override {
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

    bool accept(Block& block) override {
        if (cellCount - placedValues <= block.values) return false;   // all of them, with a cell to spare
        block.start = placedValues;
        placedValues += block.values;
        return true;
    }

    void place(const float* values, Block& block) const override {
        std::memcpy(cells + block.start, values, block.values * sizeof(float));
    }

    std::size_t bufferLength(const Blocks& blocks) const override { return mostValues(blocks); }

private:
    // A block of n bytes holds fewer than n / 2 + 2 values unless its tokens run together
    // ("1-1-1"), and such a block simply does not read whole.
    static std::size_t mostValues(const Blocks& blocks) { return (blocks.bytes + blocks.reach) / 2 + 2; }

    float* const cells;
    const std::uint64_t cellCount;
    const std::size_t length;
    std::uint64_t placedValues = 0;
};

// Bytes in memory, as a source for a scanner.
class MemorySource : public ByteSource {
public:
    MemorySource(const char* begin, const char* end) : at(begin), end(end) {}
    std::size_t read(char* to, std::size_t most) override {
        const std::size_t count = std::min(most, static_cast<std::size_t>(end - at));
        std::memcpy(to, at, count);
        at += count;
        return count;
    }

private:
    const char* at;
    const char* const end;
};

// Whole lines of a table's rows, added to the table in order. Blocks are cut after line
// feeds only: a lone carriage return also ends a line, but a block that started after one
// could not tell it from the first half of a CRLF the block before ends with.
class RowReading : public Reading {
public:
    RowReading(TableReader& table, const TextFormat& format) : table(table), format(format) {}

    const char* findCut(const char* p, const char* end) const override {
        const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        return found ? static_cast<const char*>(found) : end;
    }
    const char* findLastCut(const char* p, const char* end) const override {
        const void* found = ::memrchr(p, '\n', static_cast<std::size_t>(end - p));
        return found ? static_cast<const char*>(found) + 1 : p;
    }

    void read(const char* p, const char* end, char before, float*, Block& block) const override {
        MemorySource text(p, end);
        TextScanner scanner(text, static_cast<std::size_t>(end - p) + 1);
        block.rows = std::make_unique<TableReader>(TableReader::ofRows(format, table.delimiter(), table.columns()));
        block.whole = !block.rows->readRows(scanner) && scanner.atEnd();
        if (block.whole) countLines(p, end, before, block);
        else block.rows.reset();
    }

    // With room for every cell the text could hold, the rows are only counted in under the
    // lock, and each worker copies its cells to their place, so that the copy, and the
    // kernel's first touch of the table's pages, are shared out. Without that room the table
    // may move as it grows, and adding copies the cells under the lock, in order.
    bool accept(Block& block) override {
        if (roomForAll) {
            block.destination = table.claimRows(*block.rows);
            return block.destination != nullptr;
        }
        const bool added = table.addRows(*block.rows);
        block.rows.reset();
        return added;
    }

    void place(const float*, Block& block) const override {
        if (!block.destination) return;
        const TableReader& rows = *block.rows;
        // A block of blank and comment lines has no cells, nor any storage for them.
        if (rows.cellCount() > 0) std::memcpy(block.destination, rows.cells(), rows.cellCount() * sizeof(float));
        block.rows.reset();
    }

    std::size_t bufferLength(const Blocks&) const override { return 0; }

    // A cell takes at least a byte of text, its delimiter or its line end, but for the last
    // field of a last line without a line end. The room is address space, four times the
    // text's length: under a limit on that (ulimit -v) it is not taken, lest it leave too
    // little for what one thread would have managed with.
    void prepare(std::uint64_t bytes) override {
        rlimit limit{};
        if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return;
        roomForAll = table.reserveRoom(bytes + 1);
    }

private:
    TableReader& table;
    const TextFormat format;
    bool roomForAll = false;
};

// Text already taken from a source, then the rest of the source.
class HeldThenSource : public ByteSource {
public:
    HeldThenSource(std::string held, ByteSource& then) : held(std::move(held)), then(then) {}
    std::size_t read(char* to, std::size_t most) override {
        if (at == held.size()) return then.read(to, most);
        const std::size_t count = std::min(most, held.size() - at);
        std::memcpy(to, held.data() + at, count);
        at += count;
        return count;
    }
    bool mayWait() const override { return then.mayWait(); }

private:
    std::string held;
    std::size_t at = 0;
    ByteSource& then;
};

std::size_t readAt(int descriptor, char* to, std::size_t count, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(descriptor, to + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ReadError(std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// A worker's view of the file around one block: its bytes from an offset on, read as far as
// they are needed. Most of a block is read in one pread; the cuts at either end look a step at
// a time, since a cut usually lies within a few bytes of where it is looked for.
class Window {
public:
    Window(int descriptor, std::size_t capacity) : descriptor(descriptor), bytes(capacity) {}

    void moveTo(std::uint64_t offset) {
        from = offset;
        held = 0;
        ended = false;
    }

    // Reads on until the window holds the bytes before offset upTo, or the file ends; returns
    // the offset the bytes held reach.
    std::uint64_t holdUpTo(std::uint64_t upTo) {
        if (from + held < upTo && !ended) {
            const std::size_t wanted = static_cast<std::size_t>(upTo - from - held);
            const std::size_t got = readAt(descriptor, bytes.data() + held, wanted, from + held);
            held += got;
            ended = got < wanted;
        }
        return from + held;
    }

    // The first offset in [at, limit] whose byte before is one that reading cuts after; kNone
    // where there is none, or the file ends first. at is past the window's start.
    std::uint64_t cut(std::uint64_t at, std::uint64_t limit, const Reading& reading) {
        constexpr std::uint64_t kStep = std::uint64_t(16) << 10;
        for (std::uint64_t scanned = at - 1; scanned < limit;) {   // bytes [at - 1, limit) may end the text before a cut
            if (holdUpTo(std::min(scanned + kStep, limit)) <= scanned) return kNone;
            const std::uint64_t scanTo = std::min(from + held, limit);
            const char* const hit = reading.findCut(data(scanned), data(scanTo));
            if (hit != data(scanTo)) return from + static_cast<std::uint64_t>(hit - bytes.data()) + 1;
            scanned = scanTo;
        }
        return kNone;
    }

    char* data(std::uint64_t offset) { return bytes.data() + (offset - from); }

private:
    const int descriptor;
    std::vector<char> bytes;
    std::uint64_t from = 0;
    std::size_t held = 0;
    bool ended = false;
};

// The outcome, once the workers are done: the range of the blocks placed, and where the one
// thread goes on.
struct Summary {
    std::uint64_t placed = 0;       // values
    std::uint64_t resume = 0;       // the offset of the first block not placed, or the end of the last
    std::uint64_t stopBlock = 0;    // its index
    TextPosition at{};
    bool afterReturn = false;
    float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
};

Summary summarize(Placement& placement, std::uint64_t start, TextPosition startPosition) {
    Summary summary;
    summary.resume = start;
    std::uint64_t lines = 0, lineStart = kNone;
    std::uint64_t k = 0;
    for (; k < placement.blocks.size() && k < placement.stopAt; ++k) {
        const Block& block = placement.blocks[k];
        summary.placed += block.values;
        if (block.low < summary.low) summary.low = block.low;      // in text order, the first of equals stays
        if (block.high > summary.high) summary.high = block.high;
        lines += block.lines;
        if (block.lineStart != kNone) lineStart = block.lineStart;
        summary.resume = block.end;
        summary.afterReturn = block.endsWithReturn || (block.begin == block.end && summary.afterReturn);
    }
    summary.stopBlock = k;
    summary.at.line = startPosition.line + lines;
    summary.at.column = lineStart != kNone ? summary.resume - lineStart + 1
                                           : startPosition.column + (summary.resume - start);
    return summary;
}

// A regular file: worker after worker takes the next block and reads its bytes itself.
void readFileBlocks(Placement& placement, int descriptor, std::uint64_t fileStart, std::uint64_t fileEnd,
                    std::uint64_t start, bool decimalComma, const Workers& workers, const Blocks& blocks) {
    const Reading& reading = placement.reading;
    const std::uint64_t blockCount = (fileEnd - fileStart + blocks.bytes - 1) / blocks.bytes;
    placement.blocks.resize(blockCount);
    const auto nominal = [&](std::uint64_t k) { return k < blockCount ? fileStart + k * blocks.bytes : fileEnd; };
    std::atomic<std::uint64_t> next{0};
    workers.run([&](int) {
        try {
            // A worker does not wait for the blocks before its own to be counted before it reads
            // on: it keeps a few blocks' values and places each once its cells are known.
            // Waiting there would cost a fifth of the reading time. The buffers' pages are only
            // touched as far as values fill them.
            struct Pending {
                std::uint64_t block;
                std::size_t slot;
            };
            std::unique_ptr<float[]> buffers[kBuffersPerWorker];
            std::vector<std::size_t> freeSlots;
            for (std::size_t slot = 0; slot < kBuffersPerWorker; ++slot) freeSlots.push_back(slot);
            std::deque<Pending> pending;
            // Places the pending blocks that are decided, oldest first; with wait, waits for the
            // oldest to be decided first.
            const auto settle = [&](bool wait) {
                while (!pending.empty() && (wait || placement.decided(pending.front().block))) {
                    const Pending oldest = pending.front();
                    if (placement.placed(oldest.block))
                        reading.place(buffers[oldest.slot].get(), placement.blocks[oldest.block]);
                    pending.pop_front();
                    freeSlots.push_back(oldest.slot);
                    wait = false;
                }
            };
            Window window(descriptor, 1 + blocks.bytes + blocks.reach + 1 + TextBuffer::kLoadSlack);
            for (;;) {
                settle(freeSlots.empty());
                std::uint64_t k;
                if (placement.stopped() || (k = next.fetch_add(1)) >= blockCount) break;
                const std::size_t slot = freeSlots.back();
                freeSlots.pop_back();
                if (!buffers[slot]) buffers[slot].reset(new float[reading.bufferLength(blocks)]);
                float* const buffer = buffers[slot].get();
                Block& block = placement.blocks[k];
                const bool last = k + 1 == blockCount;
                // From the byte before the block (a byte to cut after there lets it start at its
                // nominal offset) to at most the reach past its end; the last asks for one byte
                // more than the file had, to see that it has not grown.
                const std::uint64_t from = k == 0 ? fileStart : nominal(k) - 1;
                window.moveTo(from);
                const std::uint64_t begin =
                    k == 0 ? fileStart : window.cut(nominal(k), std::min(nominal(k) + blocks.reach, fileEnd), reading);
                std::uint64_t end = kNone;
                if (begin == kNone) {
                } else if (last) {
                    if (window.holdUpTo(fileEnd + 1) == fileEnd) end = fileEnd;
                } else {
                    window.holdUpTo(nominal(k + 1));
                    end = window.cut(nominal(k + 1), std::min(nominal(k + 1) + blocks.reach, fileEnd), reading);
                }
                if (end != kNone) {
                    block.begin = begin - fileStart + start;
                    block.end = end - fileStart + start;
                    char* text = window.data(begin);
                    char* textEnd = window.data(end);
                    if (decimalComma) std::replace(text, textEnd, ',', '.');
                    std::memset(textEnd, 0, 1 + TextBuffer::kLoadSlack);
                    reading.read(text, textEnd, k == 0 ? '\0' : text[-1], buffer, block);
                }
                placement.publishOnly(k);
                pending.push_back({k, slot});
            }
            while (!pending.empty()) settle(true);
        } catch (...) {
            placement.fail();
            throw;
        }
    });
}

// Anything but a regular file: one more thread reads the text in order and cuts it into blocks
// at whitespace for the workers. From a pipe it hands on what has arrived whenever the writer
// pauses, so that the last value needed is read as soon as it comes, as it is without workers;
// and it waits for the writer together with a wake-up pipe, so that it can be stopped while
// the writer is silent. What it read and no worker placed, it leaves in pending.
void readStreamBlocks(Placement& placement, std::string& pending, ByteSource& source, int descriptor,
                      std::uint64_t start, const Workers& workers, const Blocks& blocks) {
    const Reading& reading = placement.reading;
    int wake[2] = {-1, -1};
    const bool canWait = descriptor >= 0 && source.mayWait() && ::pipe(wake) == 0;
    std::exception_ptr readerFailure;
    const auto readInOrder = [&] {
        std::uint64_t offset = start;
        char before = '\0';
        bool atEnd = false;
        const std::size_t most = blocks.bytes + blocks.reach;
        const std::size_t bufferBytes = most + 1 + TextBuffer::kLoadSlack;
        std::unique_ptr<char[]> buffer(new char[bufferBytes]);
        std::size_t filled = std::min(pending.size(), most);
        std::memcpy(buffer.get(), pending.data(), filled);
        pending.erase(0, filled);
        // Reads until the buffer holds target bytes, the text ends, or (with whitespace in it
        // already) nothing more comes within a moment; false when asked to stop.
        const auto gather = [&](std::size_t target) {
            while (filled < target) {
                if (!pending.empty()) {   // the scanner's text beyond one block
                    const std::size_t count = std::min(pending.size(), target - filled);
                    std::memcpy(buffer.get() + filled, pending.data(), count);
                    pending.erase(0, count);
                    filled += count;
                    continue;
                }
                if (canWait) {
                    pollfd waits[2] = {{descriptor, POLLIN, 0}, {wake[0], POLLIN, 0}};
                    const bool cutHere = reading.findCut(buffer.get(), buffer.get() + filled) != buffer.get() + filled;
                    const int ready = ::poll(waits, 2, cutHere ? kPauseMilliseconds : -1);
                    if (ready < 0) {
                        if (errno == EINTR) continue;
                        throw ReadError(std::strerror(errno));
                    }
                    if (waits[1].revents != 0) return false;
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
        };
        while (!atEnd) {
            {
                std::unique_lock<std::mutex> hold(placement.lock);
                placement.textFreed.wait(hold, [&] {
                    return placement.holdingText < std::uint64_t(workers.count()) + 2 || placement.quit ||
                           placement.stopAt != kNone || placement.failed;
                });
                if (placement.quit || placement.stopAt != kNone || placement.failed) {
                    pending.insert(0, buffer.get(), filled);
                    return;
                }
            }
            Block block;
            std::size_t cut = 0;
            for (std::size_t target = blocks.bytes;; target = most) {
                if (!gather(target)) {
                    pending.insert(0, buffer.get(), filled);
                    return;
                }
                if (atEnd) {
                    cut = filled;
                    break;
                }
                cut = static_cast<std::size_t>(reading.findLastCut(buffer.get(), buffer.get() + filled) - buffer.get());
                if (cut > 0) break;
                if (filled == most) {   // a token beyond the reach: the one thread's to read
                    cut = filled;
                    block.readable = false;
                    atEnd = true;
                    break;
                }
            }
            // The block keeps the buffer; what follows the cut starts the next one.
            std::unique_ptr<char[]> next;
            {
                const std::lock_guard<std::mutex> hold(placement.lock);
                if (!placement.spareText.empty()) {
                    next = std::move(placement.spareText.back());
                    placement.spareText.pop_back();
                }
            }
            if (!next) next.reset(new char[bufferBytes]);
            std::memcpy(next.get(), buffer.get() + cut, filled - cut);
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
            const std::lock_guard<std::mutex> hold(placement.lock);
            placement.blocks.push_back(std::move(block));
            ++placement.holdingText;
            placement.blockAdded.notify_one();
        }
        pending.insert(0, buffer.get(), filled);   // for the one thread
    };
    const auto reader = [&] {
        try {
            readInOrder();
        } catch (...) {
            readerFailure = std::current_exception();
            placement.fail();
        }
        const std::lock_guard<std::mutex> hold(placement.lock);
        placement.readerDone = true;
        placement.blockAdded.notify_all();
    };
    const auto stopReader = [&](std::thread& thread) {
        {
            const std::lock_guard<std::mutex> hold(placement.lock);
            placement.quit = true;
            placement.wakeEveryone();
        }
        if (canWait) {
            const char byte = 0;
            const ssize_t ignored = ::write(wake[1], &byte, 1);
            (void)ignored;
        }
        thread.join();
        if (canWait) {
            ::close(wake[0]);
            ::close(wake[1]);
        }
    };
    // A pipe of the default 64 KiB makes the writer and the reader take turns every 64 KiB;
    // the largest the system allows lets each run longer. Harmless where it fails.
    if (descriptor >= 0) (void)::fcntl(descriptor, F_SETPIPE_SZ, 1 << 20);
    std::thread thread(reader);
    try {
        workers.run([&](int) {
            try {
                const std::unique_ptr<float[]> buffer(new float[reading.bufferLength(blocks)]);
                for (;;) {
                    Block* block = nullptr;
                    std::uint64_t k = 0;
                    {
                        std::unique_lock<std::mutex> hold(placement.lock);
                        placement.blockAdded.wait(hold, [&] {
                            return placement.taken < placement.blocks.size() || placement.readerDone ||
                                   placement.stopAt != kNone || placement.failed;
                        });
                        if (placement.stopAt != kNone || placement.failed || placement.taken == placement.blocks.size())
                            return;
                        k = placement.taken++;
                        block = &placement.blocks[k];   // stays where it is while the reader adds blocks
                    }
                    if (block->readable)
                        reading.read(block->text.get(), block->text.get() + block->length, block->before, buffer.get(), *block);
                    if (!placement.publish(k)) continue;
                    reading.place(buffer.get(), *block);
                    const std::lock_guard<std::mutex> hold(placement.lock);
                    placement.spareText.push_back(std::move(block->text));
                    --placement.holdingText;
                    placement.textFreed.notify_one();
                }
            } catch (...) {
                placement.fail();
                throw;
            }
        });
    } catch (...) {
        stopReader(thread);
        throw;
    }
    stopReader(thread);
    if (readerFailure) std::rethrow_exception(readerFailure);
}


// Where one thread goes on, once the workers are done.
struct Rest {
    Summary summary;
    std::unique_ptr<ByteSource> held;
    std::unique_ptr<TextScanner> rest;   // nothing when the workers read nothing
};

// Reads the text from the scanner's position on the workers, as reading asks, and sets up the
// one thread's scanner where they stopped.
Rest readOnWorkers(Reading& reading, TextScanner& scanner, ByteSource& source, int descriptor, bool decimalComma,
                   const Workers& workers, Blocks blocks) {
    Rest result;
    if (blocks.bytes == 0) blocks.bytes = 1;
    const std::uint64_t start = scanner.offset();
    const TextPosition startPosition = scanner.position();
    Placement placement(reading);

    struct stat info {};
    const off_t here = descriptor >= 0 ? ::lseek(descriptor, 0, SEEK_CUR) : off_t(-1);
    const bool regular = descriptor >= 0 && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && here >= 0;
    if (regular) {
        const std::uint64_t fileStart = static_cast<std::uint64_t>(here) - scanner.unread().size();
        const std::uint64_t fileEnd = static_cast<std::uint64_t>(info.st_size);
        if (fileEnd < fileStart || fileEnd - fileStart <= blocks.bytes) return result;   // one block: not worth a thread
        const std::uint64_t blockCount = (fileEnd - fileStart + blocks.bytes - 1) / blocks.bytes;
        const Workers some(static_cast<int>(std::min<std::uint64_t>(blockCount, std::uint64_t(workers.count()))));
        reading.prepare(fileEnd - fileStart);
        readFileBlocks(placement, descriptor, fileStart, fileEnd, start, decimalComma, some, blocks);
        result.summary = summarize(placement, start, startPosition);
        if (::lseek(descriptor, static_cast<off_t>(result.summary.resume - start + fileStart), SEEK_SET) < 0)
            throw ReadError(std::strerror(errno));
        result.rest = std::make_unique<TextScanner>(source);
    } else {
        std::string pending(scanner.unread());
        readStreamBlocks(placement, pending, source, descriptor, start, workers, blocks);
        result.summary = summarize(placement, start, startPosition);
        std::string held;
        for (std::uint64_t k = result.summary.stopBlock; k < placement.blocks.size(); ++k)
            held.append(placement.blocks[k].text.get(), placement.blocks[k].length);
        held += pending;
        result.held = std::make_unique<HeldThenSource>(std::move(held), source);
        result.rest = std::make_unique<TextScanner>(*result.held);
    }
    result.rest->resumeAt(result.summary.resume, result.summary.at, result.summary.afterReturn);
    return result;
}

}  // namespace

ValuesOnWorkers readValuesOnWorkers(TextScanner& scanner, ByteSource& source, int descriptor, bool decimalComma,
                                    float* cells, std::uint64_t cellCount, const Workers& workers, Blocks blocks) {
    ValuesOnWorkers result;
    if (workers.count() < 2 || cellCount < 2) return result;
    if (blocks.bytes == 0) blocks.bytes = 1;
    ValueReading reading(cells, cellCount, blocks);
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
                                TableReader& table, const TextFormat& format, const Workers& workers, Blocks blocks) {
    RowsOnWorkers result;
    // After a carriage return at the very end of what the scanner holds, a line feed may
    // follow that belongs to the same line end: the one thread reads on from there.
    if (workers.count() < 2 || table.rows() == 0 || scanner.unread().empty()) return result;
    RowReading reading(table, format);
    Rest rest = readOnWorkers(reading, scanner, source, descriptor, decimalComma, workers, blocks);
    result.held = std::move(rest.held);
    result.rest = std::move(rest.rest);
    return result;
}
