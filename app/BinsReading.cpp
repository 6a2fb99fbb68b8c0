/*
 * Blocks pass through accept(), which numbers them, and then place(), which hands their cells to
 * BinParts::add. That reduces them without a lock, files the part under its number and tells the
 * InOrder, whose callback merges it in turn. accept() must run one block at a time in text order,
 * since it advances plain counters.
 */
#include "app/BinsReading.h"

#include <mutex>
#include <utility>

BinParts::BinParts(Bins& bins, ColorMap* range)
    : bins(bins), range(range), order([this](std::uint64_t number) {
          // Under order's lock, which guards waiting too.
          const auto found = waiting.find(number);
          this->bins.add(found->second.part);
          const ColorMap& cells = found->second.range;
          if (this->range && cells.getMinValue() <= cells.getMaxValue()) {
              this->range->bound(cells.getMinValue());
              this->range->bound(cells.getMaxValue());
          }
          waiting.erase(found);
          return true;
      }) {}

void BinParts::add(std::uint64_t number, const float* cells, std::uint64_t first, std::uint64_t count) {
    Waiting part;
    bins.reduce(cells, first, count, part.part);
    if (range) part.range.boundAll(cells, static_cast<std::size_t>(count));   // the first of equal ends stays
    {
        const std::unique_lock<std::mutex> hold = order.hold();
        waiting.emplace(number, std::move(part));
    }
    // The part has to be in waiting before its number is reported, since the callback looks it up
    // without checking that it was found.
    order.done(number);
}

bool BinValuesReading::accept(Block& block) {
    if (!ValueReading::accept(block)) return false;
    // A refused block takes no number, as the parts after it would wait for it.
    block.number = parts.numberNext();
    return true;
}

void BinValuesReading::place(const float* values, Block& block) const {
    parts.add(block.number, values, block.start, block.values);
}

bool BinRowsReading::accept(Block& block) {
    const RowCells& cells = *block.rows;
    // More rows than were counted: the text has changed since. The one thread reads on from
    // here, and finds it.
    if (cells.rows() > rowsCounted - rowsRead) return false;
    // Set before rowsRead moves on: with 5 columns and 200 rows read, the block starts at cell
    // 1000.
    block.start = rowsRead * columns;
    block.number = parts.numberNext();
    rowsRead += cells.rows();
    missingCells += cells.missing();
    return true;
}

void BinRowsReading::place(const float*, Block& block) const {
    const RowCells& cells = *block.rows;
    parts.add(block.number, cells.data(), block.start, cells.count());
    block.rows.reset();
}
