#ifndef HEATMAP_STAGES_PYRAMIDSPOOL_H
#define HEATMAP_STAGES_PYRAMIDSPOOL_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "colormap/ColorMap.h"
#include "core/Bins.h"

class TileFolder;

// A spool file could not be written or read back: the run fails, saying why.
class PyramidSpoolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every level of a --tiles pyramid, made as the matrix's cells come in text order and spooled
// into files that take no memory: the cells themselves (the top level), and for the level
// `depth` levels below it the bins of side 2^depth (image/TilePyramid) of the cells, as raw
// floats row by row, in the matrix's orientation, since with a pipe the number of rows is
// known only at the end. The tiles are cut from the files once every cell is in and the scale
// is chosen (stages/TilesStage).
//
// A level's bins are made a row of bins at a time: Bins over the 2^depth rows of cells of a
// bin row make, bit for bit, the bins a Bins over the whole matrix (and so --fit) makes for
// those rows, since a bin's additions are in an order fixed by the cells' places alone.
//
// As BinParts does for --fit, a stretch of cells is reduced on any thread into a Part, and
// parts are added in text order on one thread at a time. The stretch's cells are written to
// the spool at their place, and so are the bin rows it holds whole, each level's worked out
// on that thread; only the bin rows that the stretch's ends cut go into the part as runs, to
// be finished in order. So the ordered work is little, and no more is held than the one bin
// row a level has open (16 bytes a bin) and the parts in flight; no cell is held at all.
//
// A table's rows are known only at its end, and so is how many levels it needs: a level that
// the rows so far turn out to need is added then, and gets the cells before it, and those of
// parts reduced before it was there, back from the top level's file, in order.
class PyramidSpool {
public:
    static constexpr std::uint64_t kUnknownRows = ~std::uint64_t(0);

    // The files are made in folder, opened and unlinked at once: they take room on the disk
    // that is to hold the pyramid while it is made, and are never part of it.
    PyramidSpool(TileFolder& folder, Reduction reduction);
    ~PyramidSpool();
    PyramidSpool(const PyramidSpool&) = delete;
    PyramidSpool& operator=(const PyramidSpool&) = delete;

    // Before any cell: the matrix's columns, and its rows where they are known
    // before its cells (counts, .npy), kUnknownRows where only its end tells (a table).
    void begin(std::uint64_t columns, std::uint64_t rows);

    // What a stretch of cells gives one level: the runs of the bin row it begins inside, the
    // bin rows after that which it holds whole (already in the spool, and their range), and
    // the runs of the bin row it ends inside.
    struct Piece {
        std::uint64_t headRow = 0;     // the level's bin row the head lies in
        bool hasHead = false;
        Bins::Part head;               // counted from the bin row's first cell
        std::uint64_t wholeRows = 0;
        ColorMap wholeRange, wholePositive;
        std::uint64_t tailRow = 0;
        bool hasTail = false;
        Bins::Part tail;
    };
    // What reduce makes of a stretch of cells.
    struct Part {
        std::uint64_t first = 0, count = 0;
        int depths = 0;              // the levels below the top its pieces are for: 1 .. depths
        std::vector<Piece> pieces;   // level by level from depth 1
        std::uint64_t notPositive = 0;   // cells <= 0 (NaN is not), for a logarithmic scale
        ColorMap positive;               // the range of the cells above 0
    };

    // Writes cells[0, count), the cells from `first` on in text order, into the top level's
    // file and reduces them into part. Safe on many threads at once. Throws PyramidSpoolError.
    void reduce(const float* cells, std::uint64_t first, std::uint64_t count, Part& part) const;
    // Adds a part, which must start where the parts added so far end: parts come in text order.
    void add(const Part& part);
    // reduce and add at once, for cells read in order on one thread.
    void add(const float* cells, std::uint64_t count);
    // Once every cell is in: the bin rows left open are written. The matrix has as many rows as whole
    // rows of cells were added.
    void finish();

    std::uint64_t rows() const { return rowCount; }
    std::uint64_t columns() const { return columnCount; }
    // The levels below the top (the pyramid's levels - 1), and each one's bins.
    int depths() const { return depthCount.load(std::memory_order_acquire); }
    std::uint64_t rowsAt(int depth) const { return (rowCount + sideOf(depth) - 1) / sideOf(depth); }
    std::uint64_t columnsAt(int depth) const { return (columnCount + sideOf(depth) - 1) / sideOf(depth); }

    // Reads count values of level `depth` (0: the cells) from row `row`, column `column` on, into
    // `into`. Safe on many threads at once. Throws PyramidSpoolError.
    void read(int depth, std::uint64_t row, std::uint64_t column, std::uint64_t count, float* into) const;
    // Once level depth will be read no more: its file is emptied, on the calling thread, and
    // the kernel takes back its pages there and then. Left to the end, when the files close,
    // freeing them all (the cells' alone are 4 bytes a cell) is a wait of its own that the
    // run ends with. A failure leaves them to the close.
    void discard(int depth) const;

    // The cells not above zero, and the range of those above it.
    std::uint64_t notPositiveCells() const { return notPositive; }
    const ColorMap& positiveCells() const { return positive; }
    // The range of level depth >= 1's bins, of all or of those above zero only.
    const ColorMap& rangeAt(int depth, bool positiveOnly) const {
        const Level& level = *levels[std::size_t(depth)];
        return positiveOnly ? level.positive : level.range;
    }

private:
    static constexpr int kMostDepths = 64;
    static std::uint64_t sideOf(int depth) { return std::uint64_t(1) << depth; }

    struct Level {
        int descriptor = -1;
        std::unique_ptr<Bins> reducer;   // reduce() alone: it looks at columns and side, never at what was added
        std::unique_ptr<Bins> open;      // the bin row the cells added so far end inside, if any
        std::uint64_t openRow = 0;
        ColorMap range, positive;
    };

    std::uint64_t binRowCells(int depth) const { return sideOf(depth) * columnCount; }
    // A new level below the others, which gets the cells added so far from the top level's file.
    void addLevel();
    // The levels a matrix of the rows so far needs, added where missing.
    void growFor(std::uint64_t cellsAdded);
    // Cells of text order [first, first + count) as level depth's piece: whole bin rows
    // written to its file. On any thread.
    void split(int depth, const float* cells, std::uint64_t first, std::uint64_t count, Piece& piece) const;
    // A piece added to level depth, in text order.
    void addPiece(int depth, const Piece& piece);
    // The cells [first, first + count) read back from the top level's file into level depth.
    void addFromTop(int depth, std::uint64_t first, std::uint64_t count);
    Bins& openRow(int depth, std::uint64_t row);
    void finishOpenRow(int depth);
    // Writes bin rows firstRow.. of level depth, rows of bins as wide as the level.
    void writeRows(int depth, const Matrix<float>& bins, std::uint64_t rows, std::uint64_t firstRow) const;

    TileFolder& folder;
    const Reduction reduction;
    std::uint64_t columnCount = 0, rowCount = 0, knownRows = kUnknownRows;
    int topDescriptor = -1;
    // Grown by add() while reduce() reads on other threads: a fixed array, each level made
    // whole before depthCount counts it.
    std::array<std::unique_ptr<Level>, kMostDepths> levels;
    std::atomic<int> depthCount{0};
    std::uint64_t nextCell = 0;
    std::uint64_t notPositive = 0;
    ColorMap positive;
    Part scratch;        // for add(cells, count)
    Piece scratchPiece;  // for addFromTop
    std::vector<float> readBack;
};

#endif
