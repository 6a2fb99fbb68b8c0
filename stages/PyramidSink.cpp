#include "stages/PyramidSink.h"

#include <algorithm>
#include <iterator>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "input/formats/RowCells.h"
#include "input/formats/TableReader.h"
#include "stages/BinsSink.h"   // kBinBufferCells

PyramidParts::PyramidParts(PyramidSpool& spool, ColorMap* range)
    : spool(spool), range(range), order([this](std::uint64_t number) {
          // Under order's lock, which guards waiting and ready too: the part only changes queue.
          const auto found = waiting.find(number);
          ready.push_back(std::move(found->second));
          waiting.erase(found);
          return true;
      }) {}

std::unique_ptr<PyramidParts::Waiting> PyramidParts::nextReady() {
    const std::unique_lock<std::mutex> hold = order.hold();
    if (ready.empty()) return nullptr;
    std::unique_ptr<Waiting> part = std::move(ready.front());
    ready.pop_front();
    return part;
}

std::size_t PyramidParts::readyCount() {
    const std::unique_lock<std::mutex> hold = order.hold();
    return ready.size();
}

void PyramidParts::addReady() {
    for (;;) {
        std::unique_lock<std::mutex> adding(adder, std::try_to_lock);
        if (!adding.owns_lock()) {
            // The thread that adds will find this part too: this one goes back to reading,
            // unless the parts pile up faster than they are added, when it waits its turn.
            if (readyCount() <= kMostReady) return;
            adding.lock();
        }
        for (std::unique_ptr<Waiting> part; (part = nextReady());) {
            spool.add(part->part);
            const ColorMap& cells = part->range;
            if (range && cells.getMinValue() <= cells.getMaxValue()) {
                range->bound(cells.getMinValue());
                range->bound(cells.getMaxValue());
            }
            const std::unique_lock<std::mutex> hold = order.hold();
            spare.push_back(std::move(part));
        }
        adding.unlock();
        // A part that came after the last one taken, while this thread still held the adding,
        // found it held: it is this thread's to add.
        if (readyCount() == 0) return;
    }
}

void PyramidParts::add(std::uint64_t number, const float* cells, std::uint64_t first, std::uint64_t count) {
    std::unique_ptr<Waiting> part;
    {
        const std::unique_lock<std::mutex> hold = order.hold();
        if (!spare.empty()) {
            part = std::move(spare.back());
            spare.pop_back();
        }
    }
    if (!part) part = std::make_unique<Waiting>();
    spool.reduce(cells, first, count, part->part);
    part->range = ColorMap();
    if (range) part->range.boundAll(cells, static_cast<std::size_t>(count));   // the first of equal ends stays
    {
        const std::unique_lock<std::mutex> hold = order.hold();
        waiting.emplace(number, std::move(part));
    }
    order.done(number);   // this part and those done after it go to ready, in order
    addReady();
}

bool PyramidRowBlockReading::accept(Block& block) {
    RowCells& cells = *block.rows;
    // A table too large for the picture: the one thread reads on from here, and finds it.
    if (!table.holds(rowsRead + cells.rows())) return false;
    block.start = rowsRead * table.columns();
    block.number = parts.numberNext();
    std::vector<std::string> taken = cells.takeRowNames();
    names.insert(names.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    rowsRead += cells.rows();
    missingCells += cells.missing();
    return true;
}

void PyramidRowBlockReading::place(const float*, Block& block) const {
    const RowCells& cells = *block.rows;
    parts.add(block.number, cells.data(), block.start, cells.count());
    block.rows.reset();
}

namespace {

class PyramidCells : public CountsSink {
public:
    PyramidCells(PyramidSpool& spool, std::uint64_t rows, std::uint64_t columns) : spool(spool), cells(rows * columns) {
        spool.begin(columns, rows);
    }

    TextInput::Values readOnWorkers(TextInput& input, std::uint64_t cellCount) override {
        PyramidParts parts(spool, nullptr);   // the blocks bring their range themselves
        ValueBlocksInto<PyramidParts> reading(parts, cellCount, input.blockSizes());
        return input.readValues(reading, cellCount);
    }

    std::uint64_t readInOrder(TextScanner& scanner, ColorMap& colors, std::uint64_t read) override {
        while (read < cells) {
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBinBufferCells, cells - read));
            const std::size_t got = scanner.readFloats(buffer.data(), wanted);
            colors.boundAll(buffer.data(), got);
            spool.add(buffer.data(), got);
            read += got;
            if (got < wanted) break;
        }
        return read;
    }

    void repeatLastValue(std::uint64_t read) override {
        float last = 0.0f;   // read > 0 here: the last value is in the spool
        spool.read(0, (read - 1) / spool.columns(), (read - 1) % spool.columns(), 1, &last);
        std::fill(buffer.begin(), buffer.end(), last);
        while (read < cells) {
            const std::uint64_t count = std::min<std::uint64_t>(kBinBufferCells, cells - read);
            spool.add(buffer.data(), count);
            read += count;
        }
    }

    PictureCells finish() override {
        spool.finish();
        PictureCells spooled;   // no NaN is ever read in the counts mode
        spooled.spooled = true;
        return spooled;
    }

private:
    PyramidSpool& spool;
    const std::uint64_t cells;
    std::vector<float> buffer = std::vector<float>(kBinBufferCells);
};

// The cells a worker takes from a held matrix at a time: a fixed number, so the parts never
// depend on how many workers there are (and with sums, neither do the bins).
constexpr std::uint64_t kHeldStretchCells = std::uint64_t(1) << 20;

}  // namespace

std::unique_ptr<CountsSink> pyramidCells(PyramidSpool& spool, std::uint64_t rows, std::uint64_t columns) {
    return std::make_unique<PyramidCells>(spool, rows, columns);
}

void spoolHeld(const Matrix<float>& values, PyramidSpool& spool, const Workers& workers) {
    const std::uint64_t rows = std::uint64_t(std::max(0, values.getRows()));
    const std::uint64_t columns = std::uint64_t(std::max(0, values.getColumns()));
    spool.begin(columns, rows);
    if (rows == 0 || columns == 0) return;
    const float* const cells = values.row(0);
    const std::uint64_t count = rows * columns, stretches = (count + kHeldStretchCells - 1) / kHeldStretchCells;
    PyramidParts parts(spool, nullptr);   // the reader widened the range already
    parts.numberAll(stretches);
    std::atomic<std::uint64_t> next{0};
    workers.run([&](int) {
        for (std::uint64_t stretch; (stretch = next++) < stretches;) {
            const std::uint64_t first = stretch * kHeldStretchCells;
            parts.add(stretch, cells + first, first, std::min(kHeldStretchCells, count - first));
        }
    });
    spool.finish();
}
