/*
 * Turns Matrix Market text into picture cells, by which of three results the reader hands back: a
 * problem is printed and gives cells without values, entries go straight into bins, and a whole
 * table is held, ranged, then passed to binsOfHeld. The two callbacks let the reader put its row
 * and column counts to the picture's limits.
 */
#include "stages/MatrixMarketStage.h"

#include <string>
#include <variant>

#include "app/Problems.h"
#include "stages/BinsSink.h"
#include "app/StandardStreams.h"
#include "input/formats/MatrixMarketReader.h"

PictureCells readMatrixMarketCells(TextInput& input, ColorMap& colors, const char* fileName, const PictureShape& limits) {
    std::variant<TableCells, SparseCells, MatrixMarketProblem> read = readMatrixMarketEntries(
        input.scanner(),
        [&limits](int rows, int columns) { return limits.fits(std::uint64_t(rows), std::uint64_t(columns)); },
        [&limits](int rows, int columns) { return readAsEntries(limits, rows, columns); });
    if (const MatrixMarketProblem* problem = std::get_if<MatrixMarketProblem>(&read)) {
        printLine(problemLine(*problem, fileName, limits));
        return {};
    }
    if (SparseCells* entries = std::get_if<SparseCells>(&read)) {
        PictureCells binned = binsOfEntries(std::move(*entries), limits, colors);
        binned.labels.firstIndex = 1;   // the file's own count
        return binned;
    }
    TableCells& cells = std::get<TableCells>(read);
    // The reader checked both counts against the picture's limits, which keep them within int.
    PictureCells held;
    held.labels.firstIndex = 1;
    held.values = std::make_unique<Matrix<float>>(static_cast<int>(cells.rows), static_cast<int>(cells.columns),
                                                  std::move(cells.cells));
    // Must come before held is moved away below, and reads through held because cells.cells was
    // moved into it; an empty matrix has no row 0 to point at.
    if (cells.rows > 0 && cells.columns > 0) colors.boundAll(held.values->row(0), cells.rows * cells.columns);
    return binsOfHeld(std::move(held), limits);
}
