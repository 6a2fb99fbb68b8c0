/*
 * Reduces cells into bins by three routes: blocks read on workers, buffers read in order on one
 * thread, and matrices already held as cells or entries. On the workers' route, each block takes
 * its number and starting cell in accept, and BinParts then reduces it and adds the parts by
 * number. BinCells keeps one Bins through all its steps, so each step must start at the cell where
 * the one before stopped.
 */
#include "stages/BinsSink.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <utility>
#include <vector>

BinParts::BinParts(Bins& bins, ColorMap* range)
    : bins(bins), range(range), order([this](std::uint64_t number) {
          // Under order's lock, which guards waiting too.
          const auto found = waiting.find(number);
          // found is not checked: add() puts a part in waiting before it reports its number done.
          this->bins.add(found->second.part);
          const ColorMap& cells = found->second.range;
          // A least value above the greatest means the part has no range, which must not widen the
          // table's.
          if (this->range && cells.getMinValue() <= cells.getMaxValue()) {
              this->range->bound(cells.getMinValue());
              this->range->bound(cells.getMaxValue());
          }
          // Last, since cells refers into this entry.
          waiting.erase(found);
          return true;
      }) {}

// The reduction runs outside the lock, so workers do it side by side; only the insertion is
// guarded.
void BinParts::add(std::uint64_t number, const float* cells, std::uint64_t first, std::uint64_t count) {
    Waiting part;
    bins.reduce(cells, first, count, part.part);
    if (range) part.range.boundAll(cells, static_cast<std::size_t>(count));   // the first of equal ends stays
    {
        const std::unique_lock<std::mutex> hold = order.hold();
        waiting.emplace(number, std::move(part));
    }
    // From here the part may be added at once, perhaps by another worker, so it must already be in
    // waiting.
    order.done(number);
}

bool BinRowBlockReading::accept(Block& block) {
    const RowCells& cells = *block.rows;
    // More rows than were counted: the text has changed since. The one thread reads on from
    // here, and finds it.
    if (cells.rows() > rowsCounted - rowsRead) return false;
    // With 10 rows read of 5 columns each, the block starts at cell 50.
    block.start = rowsRead * columns;
    // Taken only after the check above: a number given to a refused block would never be done, and
    // later parts would wait for it.
    block.number = parts.numberNext();
    addBinNames(names, block.rows->takeRowNames(), rowsRead, binSide);
    // Moves on only now, as the start and the names above need the index of the block's first row.
    rowsRead += cells.rows();
    missingCells += cells.missing();
    return true;
}

// The buffer goes unused because the block carries its own cells, freed as soon as they are
// reduced.
void BinRowBlockReading::place(const float*, Block& block) const {
    const RowCells& cells = *block.rows;
    parts.add(block.number, cells.data(), block.start, cells.count());
    block.rows.reset();
}

namespace {

class BinCells : public CountsSink {
public:
    BinCells(std::uint64_t rows, std::uint64_t columns, std::uint64_t side, Reduction reduction)
        : bins(rows, columns, side, reduction) {}

    TextInput::Values readOnWorkers(TextInput& input, std::uint64_t cellCount) override {
        BinParts parts(bins, nullptr);   // the blocks bring their range themselves
        ValueBlocksInto<BinParts> reading(parts, cellCount, input.blockSizes());
        const TextInput::Values read = input.readValues(reading, cellCount);
        assert(parts.allAdded() && bins.next() == read.count);
        return read;
    }

    std::uint64_t readInOrder(TextScanner& scanner, ColorMap& colors, std::uint64_t read) override {
        assert(bins.next() == read);
        for (const std::uint64_t cells = bins.cellCount(); read < cells;) {
            // For 100000 cells, the first pass asks for 65536 and the second for 34464.
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBinBufferCells, cells - read));
            const std::size_t got = scanner.readFloats(buffer.data(), wanted);
            colors.boundAll(buffer.data(), got);
            bins.add(buffer.data(), got);
            read += got;
            // A short read leaves the returned count below cellCount(), which tells the caller
            // that cells are lacking.
            if (got < wanted) break;
        }
        return read;
    }

    void repeatLastValue(std::uint64_t read) override {
        // Filled once and added repeatedly, since each cell still lacking gets the same value.
        std::fill(buffer.begin(), buffer.end(), bins.lastCell());
        for (const std::uint64_t cells = bins.cellCount(); read < cells;) {
            const std::uint64_t count = std::min<std::uint64_t>(kBinBufferCells, cells - read);
            bins.add(buffer.data(), count);
            read += count;
        }
    }

    PictureCells finish() override {
        PictureCells cells;
        cells.values = bins.finish(cells.missing);
        return cells;
    }

private:
    Bins bins;
    std::vector<float> buffer = std::vector<float>(kBinBufferCells);
};

}  // namespace

std::unique_ptr<CountsSink> binCells(std::uint64_t rows, std::uint64_t columns, std::uint64_t side,
                                      Reduction reduction) {
    return std::make_unique<BinCells>(rows, columns, side, reduction);
}

PictureCells binsOfHeld(PictureCells cells, const PictureShape& picture) {
    if (!cells.values) return cells;
    std::unique_ptr<Matrix<float>> values = std::move(cells.values);
    const auto rows = std::uint64_t(values->getRows()), columns = std::uint64_t(values->getColumns());
    cells.grid = picture.gridOf(rows, columns);
    // Without bins to make, the matrix goes back as it was, but with its grid set.
    if (cells.grid.binSide == 1 || rows == 0 || columns == 0) {
        cells.values = std::move(values);
        return cells;
    }
    Bins bins(rows, columns, cells.grid.binSide, picture.reduction());
    cells.labels.rows = namesOfBins(std::move(cells.labels.rows), cells.grid.binSide);
    cells.labels.columns = namesOfBins(std::move(cells.labels.columns), cells.grid.binSide);
    for (int i = 0; i < values->getRows(); ++i) bins.add(values->row(i), columns);
    // Frees the matrix before finish() makes the bins' values, so the two are not held together.
    values.reset();
    cells.values = bins.finish(cells.missing);
    return cells;
}

// The signs are tested first, as a negative count cast to unsigned would become huge.
bool readAsEntries(const PictureShape& picture, int rows, int columns) {
    return rows > 0 && columns > 0 && picture.gridOf(std::uint64_t(rows), std::uint64_t(columns)).binSide > 1;
}

namespace {

// bound() on every cell in text order: the entries in their order, and one absent 0 where
// the first absent cell lies (a later 0 is equal to it and changes nothing).
void boundEntries(const SparseCells& cells, ColorMap& colors) {
    // Where absent cells are not zeros, this starts true and no 0 is ever bound.
    bool zeroBound = !cells.absentIsZero;
    std::uint64_t next = 0;   // the cell after the last entry
    for (const CellEntry& entry : cells.entries) {
        const std::uint64_t cell = std::uint64_t(entry.row) * cells.columns + entry.column;
        // A gap before this entry holds an absent cell. With 3 columns and entries at (0, 0) and
        // (1, 1), cell is 4 and next is 1, so 0 is bound before the second value.
        if (!zeroBound && cell > next) {
            colors.bound(0.0f);
            zeroBound = true;
        }
        colors.bound(entry.value);
        next = cell + 1;
    }
    // No gap came between the entries, but absent cells may follow the last one, or fill the whole
    // matrix.
    if (!zeroBound && next < cells.rows * cells.columns) colors.bound(0.0f);
}

}  // namespace

PictureCells binsOfEntries(SparseCells entries, const PictureShape& picture, ColorMap& colors) {
    // Must come before the entries are freed below.
    boundEntries(entries, colors);
    PictureCells cells;
    cells.grid = picture.gridOf(entries.rows, entries.columns);
    Bins bins(entries.rows, entries.columns, cells.grid.binSide, picture.reduction());
    bins.addEntries(entries.entries.data(), entries.entries.size(), entries.absentIsZero);
    // Assigning a new vector releases the storage, where clear() would keep its capacity.
    entries.entries = std::vector<CellEntry>();   // the entries' memory goes before the bins' values come
    cells.labels.rows = namesOfBins(std::move(entries.labels.rows), cells.grid.binSide);
    cells.labels.columns = namesOfBins(std::move(entries.labels.columns), cells.grid.binSide);
    cells.values = bins.finish(cells.missing);
    return cells;
}
