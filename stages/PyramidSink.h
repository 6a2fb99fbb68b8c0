#ifndef HEATMAP_STAGES_PYRAMIDSINK_H
#define HEATMAP_STAGES_PYRAMIDSINK_H

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "core/Workers.h"
#include "input/blocks/RowBlockReading.h"
#include "input/blocks/ValueBlockReading.h"
#include "stages/CountsSink.h"
#include "stages/PyramidSpool.h"

// The pyramid sink of --tiles: the cells go into a PyramidSpool as they are read, on every
// worker, in the input modes that read in row order (counts, tables, .npy in C order): a
// block's cells are written to the spool and reduced into its levels on the worker that read
// them, and the parts are added in text order, as BinParts does for --fit. No cell outlives
// its block. A matrix held whole first (triplets, Matrix Market, .npy in Fortran order) goes
// through the same parts from memory (spoolHeld), so that there is one way into the spool.

// The parts of the blocks, added in the order of the blocks' numbers whatever order the
// workers finish them in. A part once in its turn waits in a queue, and one worker at a time
// adds what the queue holds, outside the lock that the others take to hand in their parts: a
// worker that finds another adding goes back to reading, so the ordered work holds up no one
// (unless the queue grows long, when it waits its turn to add).
class PyramidParts {
public:
    // range, where given, is widened by each block's cells in text order (the counts mode's
    // blocks bring their range themselves).
    // Every part has been added by the time the workers are done: the last thread to add
    // looks again once it has let go.
    PyramidParts(PyramidSpool& spool, ColorMap* range);
    PyramidParts(const PyramidParts&) = delete;
    PyramidParts& operator=(const PyramidParts&) = delete;

    std::uint64_t numberNext() { return numbered++; }
    void numberAll(std::uint64_t count) { numbered = count; }

    // Spools and reduces cells[0, count), the cells from `first` on, of block `number`, and adds
    // the part once every block before it is. On any worker, outside any other lock.
    void add(std::uint64_t number, const float* cells, std::uint64_t first, std::uint64_t count);

private:
    struct Waiting {
        PyramidSpool::Part part;
        ColorMap range;
    };

    // Parts in their turn beyond which a worker waits to add rather than read on: each holds
    // the runs of its levels' cut bin rows, a few bytes a cell.
    static constexpr std::size_t kMostReady = 32;

    std::unique_ptr<Waiting> nextReady();
    std::size_t readyCount();
    // Adds the parts in the queue, unless another thread is adding them.
    void addReady();

    PyramidSpool& spool;
    ColorMap* const range;
    std::uint64_t numbered = 0;
    std::map<std::uint64_t, std::unique_ptr<Waiting>> waiting;   // under order's lock
    std::deque<std::unique_ptr<Waiting>> ready;                   // in their turn, under order's lock
    std::mutex adder;                                             // held by the thread adding
    // Parts added already, whose storage the next blocks use again: a part's runs take more
    // memory than its cells (16 bytes a run), and fresh pages for every block cost the kernel
    // more than the reduction does. Under order's lock.
    std::vector<std::unique_ptr<Waiting>> spare;
    InOrder order;
};


// A table's rows, as RowBlockReading reads them, into the spool; the table only lends its
// grammar, width and limits, and never holds them. It has read rowsRead rows.
class PyramidRowBlockReading : public RowBlockReading {
public:
    PyramidRowBlockReading(TableReader& table, PyramidParts& parts, std::uint64_t rowsRead)
        : RowBlockReading(table), table(table), parts(parts), rowsRead(rowsRead) {}

    bool accept(Block& block) override;
    void place(const float* buffer, Block& block) const override;
    void prepare(std::uint64_t) override {}   // no room in the table: the rows never go there

    // Once the workers are done: the rows read, those before the blocks' too, the missing
    // cells of the blocks, and the names of their rows, in text order, where rows have names.
    std::uint64_t rows() const { return rowsRead; }
    std::uint64_t missing() const { return missingCells; }
    std::vector<std::string>& rowNames() { return names; }

private:
    const TableReader& table;
    PyramidParts& parts;
    std::uint64_t rowsRead;
    std::uint64_t missingCells = 0;
    std::vector<std::string> names;
};

// The counts mode's cells of a matrix of rows x columns cells (both at least 1) into spool,
// which it begins.
std::unique_ptr<CountsSink> pyramidCells(PyramidSpool& spool, std::uint64_t rows, std::uint64_t columns);

// A matrix held whole into spool, which it begins and finishes,
// cut into stretches of a fixed size reduced on the workers.
void spoolHeld(const Matrix<float>& values, PyramidSpool& spool, const Workers& workers);

#endif
