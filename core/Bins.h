#ifndef HEATMAP_CORE_BINS_H
#define HEATMAP_CORE_BINS_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Matrix.h"
#include "core/Storage.h"

// A cell of a sparse matrix that its text names: its row and column (from 0) and value.
struct CellEntry {
    std::uint32_t row, column;
    float value;
};

// What a bin of cells shows: the mean, the largest or the least of its values, or their sum.
enum class Reduction { Mean, Max, Min, Sum };

// The bins a matrix of rows x columns cells is reduced into, side x side cells each (the last
// row and column of bins may hold fewer), filled as the cells come in text order, none of
// which is kept. A bin keeps, for mean and sum, the sum in double of its cells that are values
// (NaN, a missing cell, is left out) and how many those are; for max and min the extreme
// (NaN until a value comes): 16 bytes a bin, whatever the matrix's size.
//
// A sum depends on the order of its additions, so it has one order, fixed by the cells'
// places alone: the bin's cells on one row (a run) are summed left to right, and the runs are
// added into the bin top to bottom. Cells may then come in stretches cut anywhere (blocks of
// text read on other threads, one thread's buffers): a stretch is reduced on its own into a
// Part, and parts added in text order give every bin, bit for bit, what one pass over the
// cells would. An extreme keeps the first of equal values (-0 before 0, or the other way),
// as the range does.
class Bins {
public:
    Bins(std::uint64_t rows, std::uint64_t columns, std::uint64_t side, Reduction reduction);

    std::uint64_t cellCount() const { return rows * columns; }
    std::uint64_t binRows() const { return rowsOfBins; }
    std::uint64_t binColumns() const { return columnsOfBins; }

    // What one run (or a bin) holds so far: for mean and sum the sum, which starts at -0 (it
    // adds nothing to any value, where 0 would turn a sum of -0 into 0), and the count of
    // values; for max and min the extreme, a float held exactly, which starts at NaN.
    struct Tally {
        double value;
        std::uint64_t count;
    };

    // The reduction of a stretch of cells: the cells that finish a run cut at its start (kept
    // as they are, since they must be added after the cells before the cut), the runs it holds
    // whole, row by row, and what it holds of a run cut at its end.
    struct Part {
        struct Segment {
            std::uint64_t row;              // of the matrix
            std::uint64_t firstBinColumn;
            std::uint64_t runs;             // whole runs from there, their tallies in order in runTallies
        };
        std::uint64_t first = 0, count = 0;   // the cells [first, first + count)
        std::vector<float> lead;
        std::vector<Segment> segments;
        std::vector<Tally> runTallies;       // from its start, segment by segment; it may hold more
        bool endsInsideARun = false;
        Tally tail{};                        // that run's cells up to the cut
        float last = 0.0f;                   // the stretch's last cell, when count > 0
    };

    // The part that cells[0, count), the cells from `first` on in text order, make; part's
    // storage is used again. Safe to call on many threads at once. It depends on the columns,
    // the side and the reduction alone, never on the rows or on what was added: Bins of one
    // row of bins reduce the stretches of any bin row, counted from its first cell.
    void reduce(const float* cells, std::uint64_t first, std::uint64_t count, Part& part) const;

    // Adds a part, which must start at next(): parts come in text order.
    void add(const Part& part);

    // reduce and add at once, for cells read in order on one thread: cells[0, count) are the
    // cells from next() on.
    void add(const float* cells, std::uint64_t count);

    // In place of every cell at once, for a matrix given as entries (Matrix Market's, triplets'):
    // entries[0, count) sorted row by row and left to right, no cell twice, and every other
    // cell 0 where absentIsZero, else missing (NaN). The bins get what adding the cells in
    // text order gives, bit for bit: entries sorted so come in the order of their bins' runs,
    // a missing cell adds nothing to any reduction, and a 0 cell changes a sum only where it
    // turns a -0 into 0 and an extreme only where it is the first zero of its bin (tracked
    // band by band: the state of a row of bins, never of all). Once, on bins nothing was
    // added to.
    void addEntries(const CellEntry* entries, std::uint64_t count, bool absentIsZero);

    // What Bins over binRows whole bin rows of cells would finish with, cells[0, binRows *
    // side * columns) from a bin row's first cell on, without Bins of their own: their values
    // into out, binRows x binColumns() floats, one bin row at a time in room, which is kept
    // for the next call. Returns how many are NaN. Like reduce(), it looks at the columns, the
    // side and the reduction alone, and is safe on many threads at once.
    std::uint64_t reduceWholeRows(const float* cells, std::uint64_t binRows, std::vector<Tally>& room, float* out) const;

    // The cell the next part starts at: how many cells have been added.
    std::uint64_t next() const { return nextCell; }
    std::uint64_t binSide() const { return side; }

    // The last cell added, once one has been.
    float lastCell() const { return last; }

    // Each bin's value in float: the sum, divided by the count for mean, worked out in double
    // and rounded once; NaN for a bin without a value, and for a result that is no number (the
    // sum of both infinities). missing is how many bins are NaN. The values take the bins'
    // own storage, which is shrunk to them: no more than 16 bytes a bin are ever held. Once
    // only: the bins are gone afterwards.
    std::unique_ptr<Matrix<float>> finish(std::uint64_t& missing);

private:
    bool sums() const { return reduction == Reduction::Mean || reduction == Reduction::Sum; }
    Tally empty() const;
    std::uint64_t binOf(std::uint64_t cell) const {
        return cell / columns / side * columnsOfBins + cell % columns / side;
    }
    // The cell after the run that cell lies in.
    std::uint64_t runEndAfter(std::uint64_t cell) const {
        const std::uint64_t column = cell % columns;
        const std::uint64_t end = column - column % side + side;
        return cell - column + (end < columns ? end : columns);
    }
    Tally runOf(const float* cells, std::uint64_t count) const {
        Tally run = empty();
        continueRun(run, cells, count);
        return run;
    }
    void continueRun(Tally& run, const float* cells, std::uint64_t count) const;
    // out[0, runs): the tallies of runs whole runs of side cells each, one after another from
    // cells on, each as runOf gives it.
    void wholeRuns(const float* cells, std::uint64_t runs, Tally* out) const;
    // The same runs added straight into to[0, runs), as addRuns would add their tallies.
    void addWholeRuns(const float* cells, std::uint64_t runs, Tally* to) const;
    // A whole row of cells from its first, its runs added into binRow, a row of bins.
    void addRow(const float* row, Tally* binRow) const;
    // A bin's value as finish() gives it, and whether it is missing.
    float valueOf(const Tally& tally, bool& isMissing) const;
    // addEntries for one band of bins (bin row `band`): entries[0, count) lie in it.
    void addBandEntries(std::uint64_t band, const CellEntry* entries, std::uint64_t count, bool absentIsZero,
                        std::vector<std::uint64_t>& seen);
    // The bin's cells of a band, bin column binColumn.
    std::uint64_t cellsOfBin(std::uint64_t band, std::uint64_t binColumn) const {
        const std::uint64_t height = std::min(side, rows - band * side), width = std::min(side, columns - binColumn * side);
        return height * width;
    }
    // Adds the tallies of runs, one a bin, into runs consecutive bins from firstBin on.
    void addRuns(std::uint64_t firstBin, const Tally* runs, std::uint64_t count);
    void addRuns(Tally* to, const Tally* runs, std::uint64_t count) const;

    const std::uint64_t rows, columns, side;
    const Reduction reduction;
    const std::uint64_t rowsOfBins, columnsOfBins;
    Storage bins;   // of Tally, binRows() x binColumns(), row by row
    Tally* tallies() const { return static_cast<Tally*>(bins.data()); }
    std::uint64_t nextCell = 0;
    Tally openRun;          // the cells before nextCell of the run it lies in: none at a run's start
    float last = 0.0f;
    Part scratch;           // for add(cells, count)
};

#endif
