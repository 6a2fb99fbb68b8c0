// heatmap::Bins (include/heatmap/bins.h): partial bins of a matrix, a block at a time, merged,
// then painted by the same second half of a run as every other picture.
#include "heatmap/bins.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "app/Conversion.h"
#include "app/FileTarget.h"
#include "app/Files.h"
#include "app/Messages.h"
#include "stages/PictureShape.h"
#include "app/StandardStreams.h"
#include "input/formats/MatrixViewReader.h"
#include "lib/LibraryCalls.h"
#include "lib/MemoryPicture.h"
#include "lib/StreamPicture.h"
#include "lib/ViewStage.h"
#include "stages/CanvasStage.h"

namespace heatmap {

namespace {

constexpr char kBinsName[] = "the bins";
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The state before any value: NaN extremes mark a bin without values, and low above high marks
// planes without a range, which paint tests before it bounds the colours.
Bins::Planes emptyPlanes(std::size_t bins) {
    Bins::Planes planes;
    // A sum starts at -0, which adds nothing to any value (0 would turn a sum of -0 into 0).
    planes.sums.assign(bins, -0.0);
    planes.counts.assign(bins, 0);
    planes.minima.assign(bins, kNaN);
    planes.maxima.assign(bins, kNaN);
    planes.low = std::numeric_limits<float>::infinity();
    planes.high = -std::numeric_limits<float>::infinity();
    return planes;
}

// The extremes as the range keeps them: the first of equal values stays, NaN never enters.
void lower(float& extreme, float value) {
    // A NaN extreme means no value yet, so the first one is taken whatever it is.
    if (std::isnan(extreme) || value < extreme) extreme = value;
}
void raise(float& extreme, float value) {
    if (std::isnan(extreme) || value > extreme) extreme = value;
}

}  // namespace

Bins::Bins(std::size_t rows, std::size_t columns, const Options& options)
    : Bins(rows, columns, options, Window{0, 0, std::numeric_limits<std::size_t>::max(), 0}) {}

// A window of max() rows, which no grid has, stands for the whole grid (whose size only the
// grid decided here knows).
Bins::Bins(std::size_t rows, std::size_t columns, const Options& options, const Window& window)
    : matrixRows(rows), matrixColumns(columns), binSide(1), pixelsPerCell(1), given(options), part(window) {
    // The bin side follows from the box and the matrix's size, so every partial made with the same
    // size and options gets the same grid, which merge relies on.
    if (!options.fit) throw OptionError("Bins need a box to fit: set fit (--fit=WxH)");
    const ::Options checked = checkedOrThrown(options, nullptr, nullptr);
    const PictureShape shape(checked);
    const Grid grid = shape.gridOf(rows, columns);
    if (!shape.fits(rows, columns)) throw Error(shape.refusal(rows, columns, kBinsName));
    binSide = static_cast<std::size_t>(grid.binSide);
    pixelsPerCell = grid.pixelsPerCell;
    // The whole grid can be filled in only here, once binSide is set, since the grid's size in
    // bins follows from it.
    if (window.rows == std::numeric_limits<std::size_t>::max()) part = Window{0, 0, binRows(), binColumns()};
    // The start is compared before it is subtracted, because an unsigned difference would wrap. In
    // a grid of 10 rows, a window from row 8 may hold 2 rows: 3 > 10 - 8 is refused.
    if (part.row > binRows() || part.rows > binRows() - part.row || part.column > binColumns() ||
        part.columns > binColumns() - part.column)
        throw Error("A window of " + std::to_string(part.rows) + " x " + std::to_string(part.columns) +
                    " bins from bin row " + std::to_string(part.row) + ", column " + std::to_string(part.column) +
                    " does not lie inside the grid of " + std::to_string(binRows()) + " x " +
                    std::to_string(binColumns()) + " bins");
    held = emptyPlanes(part.rows * part.columns);
}

Bins::Bins(std::size_t rows, std::size_t columns, const Options& options, Planes planes)
    : Bins(rows, columns, options, Window{0, 0, std::numeric_limits<std::size_t>::max(), 0}, std::move(planes)) {}

// Takes over planes that were filled earlier. The constructor it delegates to checks the window
// first, then the four planes must match it in size. The totals (cells, missingCells, low, high)
// are taken as they come, so the caller must keep them in step with the planes.
Bins::Bins(std::size_t rows, std::size_t columns, const Options& options, const Window& window, Planes planes)
    : Bins(rows, columns, options, window) {
    const std::size_t bins = part.rows * part.columns;
    if (planes.sums.size() != bins || planes.counts.size() != bins || planes.minima.size() != bins ||
        planes.maxima.size() != bins)
        throw Error("The planes hold " + std::to_string(planes.sums.size()) + " bins where the grid has " +
                    std::to_string(bins));
    held = std::move(planes);
}

// Index of a cell's bin in the planes, which hold the window's bins row by row. With binSide 4 and
// a window of 5 columns from bin row 2, column 1, cell (13, 10) is in bin (3, 2), at index (3 - 2)
// * 5 + (2 - 1) = 6. The cell must lie in the window, or the unsigned differences wrap.
std::size_t Bins::binOf(std::size_t row, std::size_t column) const {
    return (row / binSide - part.row) * part.columns + (column / binSide - part.column);
}

namespace {

// Whether cells [first, first + count) of a side fall in the window's bins [from, from + bins).
bool inWindow(std::size_t first, std::size_t count, std::size_t side, std::size_t from, std::size_t bins) {
    // Only the first and the last cell need a look. With side 4 and bins [2, 5), cells 8 to 19
    // pass, while cell 20 is in bin 5 and fails. The test of count comes first so that count - 1
    // can't wrap.
    return count == 0 || (first / side >= from && (first + count - 1) / side < from + bins);
}

}  // namespace

// Adds a block whose top left cell is (row0, column0) of the matrix. Both position checks and the
// reading come before the first change to held, so a refused block leaves the bins as they were.
// Nothing records which cells were added: a block given twice counts twice.
void Bins::add(const MatrixView& block, std::size_t row0, std::size_t column0) {
    if (row0 > matrixRows || column0 > matrixColumns || block.rows > matrixRows - row0 ||
        block.columns > matrixColumns - column0)
        throw Error("A block of " + std::to_string(block.rows) + " x " + std::to_string(block.columns) +
                    " cells at row " + std::to_string(row0) + ", column " + std::to_string(column0) +
                    " does not lie inside the matrix of " + std::to_string(matrixRows) + " x " +
                    std::to_string(matrixColumns));
    if (block.rows == 0 || block.columns == 0) return;
    if (!inWindow(row0, block.rows, binSide, part.row, part.rows) ||
        !inWindow(column0, block.columns, binSide, part.column, part.columns))
        throw Error("A block of " + std::to_string(block.rows) + " x " + std::to_string(block.columns) +
                    " cells at row " + std::to_string(row0) + ", column " + std::to_string(column0) +
                    " reaches bins outside the window of these bins");
    // The whole block is held as floats while it is added, so the block's size sets the memory a
    // call needs on top of the planes.
    std::vector<float> cells(block.rows * block.columns);
    const Workers workers(given.threads > 0 ? given.threads : availableCpus());
    const NpyCells read = readMatrixView(internalViewOf(block), cells.data(), workers);
    held.cells += block.rows * block.columns;
    held.missingCells += read.missing;
    // A block whose low is above its high brings no range, and the range held so far stays.
    if (read.low <= read.high) {
        if (read.low < held.low) held.low = read.low;
        if (read.high > held.high) held.high = read.high;
    }
    // Each bin's cells on one row (a run) are summed left to right, and the runs added into
    // the bin from the top down, as the program's --fit sums them: where a block holds whole
    // runs, the sums are the program's to the bit.
    for (std::size_t i = 0; i < block.rows; ++i) {
        const float* row = cells.data() + i * block.columns;
        for (std::size_t j = 0; j < block.columns;) {
            const std::size_t column = column0 + j;
            const std::size_t bin = binOf(row0 + i, column);
            // A run ends at the bin's edge or the block's, whichever comes first. With binSide 4
            // and column0 = 6, the first run takes 4 - 6 % 4 = 2 cells, columns 6 and 7, and the
            // next starts at column 8 with a full 4.
            const std::size_t runEnd = std::min(block.columns, j + (binSide - column % binSide));
            double run = -0.0;
            std::uint64_t values = 0;
            for (; j < runEnd; ++j) {
                const float value = row[j];
                if (std::isnan(value)) continue;
                run += value;
                ++values;
                lower(held.minima[bin], value);
                raise(held.maxima[bin], value);
            }
            // The run goes in as one number: adding its cells to the bin one by one would round
            // differently and could change the last bits.
            held.sums[bin] += run;
            held.counts[bin] += values;
        }
    }
}

// Adds scattered cells: value k, counted along the rows of values, belongs to cell (rows[k],
// columns[k]). Both arrays must have rows * columns entries of values. A cell named twice adds
// both its values to the bin.
void Bins::addTriplets(const std::uint64_t* rows, const std::uint64_t* columns, const MatrixView& values) {
    const std::size_t count = values.rows * values.columns;
    // Every position is checked before any value is added, so one bad triplet leaves the bins
    // unchanged.
    for (std::size_t k = 0; k < count; ++k)
        if (rows[k] >= matrixRows || columns[k] >= matrixColumns || !inWindow(rows[k], 1, binSide, part.row, part.rows) ||
            !inWindow(columns[k], 1, binSide, part.column, part.columns))
            throw Error("Triplet " + std::to_string(k) + " names row " + std::to_string(rows[k]) + ", column " +
                        std::to_string(columns[k]) + ", outside the " +
                        (part.rows == binRows() && part.columns == binColumns() ? "matrix of " : "window of bins of ") +
                        std::to_string(matrixRows) + " x " + std::to_string(matrixColumns));
    if (count == 0) return;
    std::vector<float> cells(count);
    const Workers workers(given.threads > 0 ? given.threads : availableCpus());
    const NpyCells read = readMatrixView(internalViewOf(values), cells.data(), workers);
    held.cells += count;
    held.missingCells += read.missing;
    if (read.low <= read.high) {
        if (read.low < held.low) held.low = read.low;
        if (read.high > held.high) held.high = read.high;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const float value = cells[k];
        if (std::isnan(value)) continue;
        const std::size_t bin = binOf(rows[k], columns[k]);
        // Values go in singly, in the order given, with no runs as in add, so a sum may differ
        // from add's in its last bits.
        held.sums[bin] += value;
        ++held.counts[bin];
        lower(held.minima[bin], value);
        raise(held.maxima[bin], value);
    }
}

// Adds another partial's bins to these. Both must have the same matrix size and bin side, and the
// other's window must lie inside this one, so partials of small windows merge into one that covers
// them. The checks come before any change.
void Bins::merge(const Bins& other) {
    if (other.matrixRows != matrixRows || other.matrixColumns != matrixColumns || other.binSide != binSide)
        throw Error("Bins of " + std::to_string(other.matrixRows) + " x " + std::to_string(other.matrixColumns) +
                    " cells in bins of " + std::to_string(other.binSide) + " do not merge with bins of " +
                    std::to_string(matrixRows) + " x " + std::to_string(matrixColumns) + " in bins of " +
                    std::to_string(binSide));
    const Window& theirWindow = other.part;
    // Windows are counted in bins already, hence a side of 1. A window with no rows or no columns
    // passes on that side.
    if (!inWindow(theirWindow.row, theirWindow.rows, 1, part.row, part.rows) ||
        !inWindow(theirWindow.column, theirWindow.columns, 1, part.column, part.columns))
        throw Error("Bins of a window from bin row " + std::to_string(theirWindow.row) + ", column " +
                    std::to_string(theirWindow.column) + " (" + std::to_string(theirWindow.rows) + " x " +
                    std::to_string(theirWindow.columns) + " bins) do not lie inside the window of these bins");
    const Planes& theirs = other.held;
    for (std::size_t i = 0; i < theirWindow.rows; ++i) {
        const std::size_t from = i * theirWindow.columns;
        // Where their row i starts in these planes. If this window has 5 columns from bin (2, 1)
        // and theirs starts at bin (3, 2), their row 1 starts at (3 + 1 - 2) * 5 + (2 - 1) = 11.
        const std::size_t to = (theirWindow.row + i - part.row) * part.columns + (theirWindow.column - part.column);
        for (std::size_t j = 0; j < theirWindow.columns; ++j) {
            const std::size_t bin = to + j, their = from + j;
            held.sums[bin] += theirs.sums[their];
            held.counts[bin] += theirs.counts[their];
            if (!std::isnan(theirs.minima[their])) lower(held.minima[bin], theirs.minima[their]);
            if (!std::isnan(theirs.maxima[their])) raise(held.maxima[bin], theirs.maxima[their]);
        }
    }
    // Plain sums: cells that both partials were given count twice, here as in the bins.
    held.cells += theirs.cells;
    held.missingCells += theirs.missingCells;
    if (theirs.low < held.low) held.low = theirs.low;
    if (theirs.high > held.high) held.high = theirs.high;
}

// The shared half of save and render: turns the planes into a matrix of bin values and hands it to
// write, whose status decides between a Report and an Error. It changes nothing in the bins, so
// they can be painted again with other options, or added to afterwards. As sums, counts and both
// extremes are kept, the reduction can be chosen anew for each painting.
template <class Target>
Report Bins::paint(const Options& options, const char* output, Target&& write) const {
    Options merged = options;
    merged.fit = given.fit;   // the grid is the one the bins were made on
    const ::Options checked = checkedOrThrown(merged, nullptr, output);
    return collected([&] {
        try {
            if (held.cells == 0) {   // the program never paints a matrix it has read nothing of
                printLine(std::string("No value of ") + kBinsName + " was added");
                return 1;
            }
            // Ends the run before write is called, so no target is made for a picture without
            // values.
            if (held.missingCells == held.cells) {
                printLine(std::string("Every cell of ") + kBinsName + " is a missing value");
                return 1;
            }
            if (held.missingCells > 0) printWarning(missingCellsLine(held.missingCells, held.cells));
            // Each bin's value as the program's bins give it: in double, rounded once.
            auto values = std::make_unique<Matrix<float>>(static_cast<int>(binRows()), static_cast<int>(binColumns()));
            // The bins outside the window hold no value.
            std::uint64_t missing = binRows() * binColumns() - held.sums.size();
            // NaN goes everywhere first, because the loop below visits the window's bins and no
            // others.
            for (std::size_t i = 0; i < binRows(); ++i) std::fill_n(values->row(static_cast<int>(i)), binColumns(), kNaN);
            for (std::size_t bin = 0; bin < held.sums.size(); ++bin) {
                float value = kNaN;
                if (held.counts[bin] > 0) {
                    switch (checked.reduction) {
                    // A bin of the cells 1, 2 and 6 has sum 9 and count 3: Mean gives 3, Sum 9,
                    // Max 6 and Min 1.
                    case ::Reduction::Mean: value = static_cast<float>(held.sums[bin] / double(held.counts[bin])); break;
                    case ::Reduction::Sum: value = static_cast<float>(held.sums[bin]); break;
                    case ::Reduction::Max: value = held.maxima[bin]; break;
                    case ::Reduction::Min: value = held.minima[bin]; break;
                    }
                }
                // Tests the result and not the count, since a bin with values can still come out
                // as NaN: a sum of +infinity and -infinity does.
                if (std::isnan(value)) ++missing;
                // The reverse of binOf: in a window of 5 columns from bin (2, 1), index 6 goes to
                // bin (2 + 1, 1 + 1) = (3, 2). A window without columns has no bins, so the loop
                // never divides by zero.
                values->row(static_cast<int>(part.row + bin / part.columns))[part.column + bin % part.columns] = value;
            }
            ColorMap colors;
            // The range bounded here is that of the cells added, not of the reduced bins.
            if (held.low <= held.high) {
                colors.bound(held.low);
                colors.bound(held.high);
            }
            PictureCells cells{std::move(values), Grid{binSide, pixelsPerCell, matrixRows, matrixColumns}, missing, {}, colors};
            return write(std::move(cells), colors, checked);
        } catch (const std::bad_alloc&) {
            // Running out of memory becomes a collected line and status 1, so the caller gets a
            // heatmap::Error and not a bad_alloc.
            printLine(std::string("Not enough memory to paint ") + kBinsName);
        }
        return 1;
    });
}

namespace {

// The second half of a run from the bins, into target, with the font the options ask for.
int paintCells(PictureCells cells, ColorMap& colors, const ::Options& options, PictureTarget& target,
               const Workers& workers) {
    // The font is owned here and lent to writeCells as a bare pointer, null when the options need
    // none. One that is needed but doesn't open ends the run.
    const Font font = wantsFont(options) ? openFont(options.canvas) : nullptr;
    if (wantsFont(options) && !font) return 1;
    TextDrawing* const drawing = font.get();
    return writeCells(std::move(cells), colors, options, kBinsName, drawing, target, workers);
}

}  // namespace

Report Bins::save(const std::string& path, const Options& options) const {
    return paint(options, path.c_str(), [&](PictureCells cells, ColorMap& colors, const ::Options& checked) {
        // The file is opened inside the callback, after paint's checks, so bins with nothing to
        // paint fail before the output is touched.
        OutputFile output(path.c_str());
        if (!output.isOpen()) return couldNotOpen("output", path.c_str(), output.openError());
        const Workers workers = workersFor(checked);
        const PngPieces pieces;
        FileTarget target(output, path.c_str(), workers, pieces);
        return paintCells(std::move(cells), colors, checked, target, workers);
    });
}

Report Bins::save(std::ostream& out, const Options& options) const {
    return paint(options, nullptr, [&](PictureCells cells, ColorMap& colors, const ::Options& checked) {
        const Workers workers = workersFor(checked);
        StreamPicture target(out, workers);
        return paintCells(std::move(cells), colors, checked, target, workers);
    });
}

// Paints into a local image. If the painting fails, paint throws: the caller gets no half-made
// image, and report keeps what it held.
Image Bins::render(const Options& options, bool alpha, Report* report) const {
    Image image;
    const Report said = paint(options, nullptr, [&](PictureCells cells, ColorMap& colors, const ::Options& checked) {
        const Workers workers = workersFor(checked);
        MemoryPicture target(image, alpha, workers);
        return paintCells(std::move(cells), colors, checked, target, workers);
    });
    if (report) *report = said;
    return image;
}

}  // namespace heatmap
