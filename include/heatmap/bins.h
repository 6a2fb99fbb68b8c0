// Bins of a matrix that no one place holds: each block of it (a chunk on a cluster's worker,
// a file of a tiled dataset) is reduced where it lies into partial bins of the whole matrix's
// grid, and the partial bins are merged, in any order and grouping, into the bins the picture
// is painted from.
//
//     heatmap::Options options;
//     options.fit = heatmap::FitBox{2000, 2000};
//     heatmap::Bins total(100000, 100000, options);      // the grid --fit makes for the matrix
//     heatmap::Bins part(100000, 100000, options);
//     part.add(heatmap::viewOf(chunk, 5000, 5000), 20000, 35000);   // the chunk's top-left cell
//     total.merge(part);
//     total.save("picture.png");
//
// Every block's cells land in the bins the matrix's own grid puts them in, wherever the
// block's edges cut through bins: a bin split between blocks is whole once they are merged.
// Counts, maxima, minima and sums of integers come out exactly as the program's --fit gives
// them for the whole matrix; a mean or a sum of fractions may differ in its last bits, since
// its additions come in another order, which moves a bin by at most one colour entry.
#ifndef HEATMAP_BINS_H
#define HEATMAP_BINS_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "heatmap/heatmap.h"

namespace heatmap {

class Bins {
public:
    // The grid of a rows x columns matrix as the program's --fit makes it for options (fit,
    // transpose and format decide it): bins of side() x side() cells, the last row and column
    // of bins holding fewer, or with a matrix smaller than the box one cell a bin. Throws
    // OptionError for options without fit or that the program refuses, and Error for a shape
    // no picture can have.
    Bins(std::size_t rows, std::size_t columns, const Options& options);

    std::size_t rows() const { return matrixRows; }
    std::size_t columns() const { return matrixColumns; }
    std::size_t side() const { return binSide; }
    std::size_t binRows() const { return (matrixRows + binSide - 1) / binSide; }
    std::size_t binColumns() const { return (matrixColumns + binSide - 1) / binSide; }

    // A rectangle of the grid: rows x columns bins from bin (row, column). Bins made for a
    // window hold its bins only, so that the partial bins of one block of a large matrix take
    // the memory of the bins that block reaches, not of the whole grid: add() takes cells of
    // the window's bins, merge() bins whose window lies inside this one, and planes() has the
    // window's bins; painted, the bins outside the window are missing.
    struct Window {
        std::size_t row = 0, column = 0, rows = 0, columns = 0;
    };
    // Throws Error for a window that does not lie inside the grid.
    Bins(std::size_t rows, std::size_t columns, const Options& options, const Window& window);
    const Window& window() const { return part; }

    // Reduces the cells of block, whose cell (0, 0) is the matrix's (row0, column0), into the
    // bins; the values become floats as they do for save(). A block must lie inside the
    // matrix (and the window's bins), and no cell may be added twice (nothing can tell).
    // Throws Error otherwise.
    void add(const MatrixView& block, std::size_t row0, std::size_t column0);

    // Adds count cells named one by one, values[k] at (rows[k], columns[k]), as the triplets
    // of a sparse matrix: values is a view of 1 x count values of any element type, which
    // become floats as a block's do. Each bin's sum is made in the order given, so a sum of
    // fractions may differ in its last bits from the program's on the dense matrix. The
    // cells counted are those named: cells no triplet names are not cells of these bins.
    // Throws Error for a cell outside the matrix (or the window's bins); no cell is added then.
    void addTriplets(const std::uint64_t* rows, const std::uint64_t* columns, const MatrixView& values);

    // Adds other's cells into these bins: the same matrix and grid, other cells. Throws Error
    // for another grid.
    void merge(const Bins& other);

    // Paints the bins, with the options given at construction, changed where these say
    // otherwise (any option of save(), and reduce: what a bin shows); the range line is the
    // cells' range, as the program prints it.
    Report save(const std::string& path, const Options& options) const;
    Report save(std::ostream& out, const Options& options) const;
    Image render(const Options& options, bool alpha = false, Report* report = nullptr) const;
    const Options& options() const { return given; }

    // What the bins hold, one entry a bin row by row, for moving them between processes:
    // the sum of the values (double), how many values, and the least and the largest (float,
    // NaN in a bin without a value); and of the cells added, how many, how many missing, and
    // their least and largest value.
    struct Planes {
        std::vector<double> sums;
        std::vector<std::uint64_t> counts;
        std::vector<float> minima, maxima;
        std::uint64_t cells = 0, missingCells = 0;
        float low = 0, high = 0;   // the cells' range; low > high before any value
    };
    const Planes& planes() const { return held; }
    // Bins of that matrix and options holding planes (which must have binRows() x binColumns()
    // entries each, or the window's rows x columns); throws Error otherwise.
    Bins(std::size_t rows, std::size_t columns, const Options& options, Planes planes);
    Bins(std::size_t rows, std::size_t columns, const Options& options, const Window& window, Planes planes);

private:
    template <class Target>
    Report paint(const Options& options, const char* output, Target&& target) const;
    std::size_t binOf(std::size_t row, std::size_t column) const;
    std::size_t matrixRows, matrixColumns, binSide;
    int pixelsPerCell;
    Options given;
    Window part;
    Planes held;
};

}  // namespace heatmap

#endif
