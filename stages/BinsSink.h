#ifndef HEATMAP_STAGES_BINSSINK_H
#define HEATMAP_STAGES_BINSSINK_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stages/CountsSink.h"
#include "stages/PictureShape.h"
#include "colormap/ColorMap.h"
#include "core/Bins.h"
#include "core/Workers.h"
#include "input/blocks/RowBlockReading.h"
#include "input/blocks/ValueBlockReading.h"

// The bins sink of --fit: the cells of a matrix larger than the box reduced into bins as they
// are read, on every worker, in every input mode that reads in row order: no cell is kept
// beyond the block or buffer it is read into, so memory is that of the bins, 16 bytes a bin,
// and of the buffers, whatever the size of the matrix. The range line still shows the cells'
// range. A matrix that is read whole first goes into the bins once it is held (binsOfHeld);
// a sparse one's entries go into them without the matrix laid out (binsOfEntries).

// Blocks of text read on the workers straight into the bins of a picture that fits (--fit):
// each block's cells are reduced into a part on the worker that read them, once the block has
// taken its place, and the parts are added to the bins in text order, one block after
// another, since a sum depends on the order of its additions. No cell outlives its block.

// The cells one thread reads at a time before it adds them to the bins.
constexpr std::size_t kBinBufferCells = std::size_t(64) << 10;

// The parts of the blocks, added in the order of the blocks' numbers whatever order the
// workers finish them in. A part waits here until the parts before it are added: at most a
// few a worker, as a worker reads a block in the time it takes to reduce many.
class BinParts {
public:
    // range, where given, is widened by each block's cells in text order (a table's range:
    // the counts mode has the blocks' own).
    BinParts(Bins& bins, ColorMap* range);

    // The next block's number, for a block just taken: blocks are numbered in text order.
    std::uint64_t numberNext() { return numbered++; }

    // Numbers count blocks at once, 0 to count - 1, for blocks cut before any is read (a .npy
    // file's, cut by its data's length).
    void numberAll(std::uint64_t count) { numbered = count; }

    // Reduces cells[0, count), the cells from `first` on, of block `number`, and adds the part
    // to the bins once every block before it is. On any worker, outside any other lock.
    void add(std::uint64_t number, const float* cells, std::uint64_t first, std::uint64_t count);

    // Whether the part of every block numbered has been added, once the workers are done.
    bool allAdded() { return order.takenCount() == numbered; }

private:
    struct Waiting {
        Bins::Part part;
        ColorMap range;
    };

    Bins& bins;
    ColorMap* const range;
    std::uint64_t numbered = 0;                 // under the lock of the sequence that takes blocks
    std::map<std::uint64_t, Waiting> waiting;   // under order's lock
    InOrder order;
};


// A table's rows, as RowBlockReading reads them, into bins; the table only lends its grammar and
// width, and never holds them. It has read rowsRead rows, and holds rowsCounted in all.
class BinRowBlockReading : public RowBlockReading {
public:
    BinRowBlockReading(TableReader& table, BinParts& parts, std::uint64_t rowsRead,
                   std::uint64_t rowsCounted, std::uint64_t binSide)
        : RowBlockReading(table), parts(parts), columns(table.columns()), rowsRead(rowsRead),
          rowsCounted(rowsCounted), binSide(binSide) {}

    bool accept(Block& block) override;
    void place(const float* buffer, Block& block) const override;
    void prepare(std::uint64_t) override {}   // no room in the table: the rows never go there

    // Once the workers are done: the rows read, those before the blocks' too, and the missing
    // cells of the blocks, and the names of their rows that start a bin.
    std::uint64_t rows() const { return rowsRead; }
    std::uint64_t missing() const { return missingCells; }
    std::vector<std::string>& rowNames() { return names; }

private:
    BinParts& parts;
    const std::uint64_t columns;
    std::uint64_t rowsRead;
    const std::uint64_t rowsCounted;
    const std::uint64_t binSide;
    std::uint64_t missingCells = 0;
    std::vector<std::string> names;   // the blocks' in text order, where rows have names
};

// The counts mode's cells for a matrix of rows x columns cells reduced into bins of side x
// side cells: what readCountsMatrix reads into when the grid has bins. No cell is kept beyond
// the buffer or block it is read into.
std::unique_ptr<CountsSink> binCells(std::uint64_t rows, std::uint64_t columns, std::uint64_t side,
                                      Reduction reduction);

// The picture's cells of a matrix read whole (Matrix Market, triplets, a .npy file in Fortran
// order): with --fit, reduced into bins once it is held, which takes the matrix's memory,
// unlike the readers above.
PictureCells binsOfHeld(PictureCells held, const PictureShape& picture);

// Whether a matrix of that size is read as its entries (a sparse format's, with --fit): its
// picture has bins.
bool readAsEntries(const PictureShape& picture, int rows, int columns);

// The picture's cells (bins) of a sparse matrix given as its entries, and its range widened as
// the cells in text order would widen it; the memory of the bins and the entries only.
PictureCells binsOfEntries(SparseCells entries, const PictureShape& picture, ColorMap& colors);

#endif
