/*
 * Turns triplet text into picture cells, the path chosen by which alternative the reader returns.
 * A problem is printed and ends the run of steps with empty cells, sparse entries go straight to
 * bins, and a table becomes a matrix that is handed to binsOfHeld.
 */
#include "stages/TripletStage.h"

#include <iostream>
#include <string>
#include <variant>

#include "app/Messages.h"
#include "app/Problems.h"
#include "stages/BinsSink.h"
#include "app/StandardStreams.h"
#include "input/formats/TripletReader.h"
#include "input/formats/TripletTable.h"

PictureCells readTripletCells(TextInput& input, const TextFormat& format, ColorMap& colors, const char* fileName,
                              const PictureShape& limits) {
    std::variant<TableCells, SparseCells, TripletProblem> read = readTripletEntries(
        input.scanner(), format,
        [&limits](int rows, int columns) { return limits.fits(std::uint64_t(rows), std::uint64_t(columns)); },
        [&limits](int rows, int columns) { return readAsEntries(limits, rows, columns); });
    if (const TripletProblem* problem = std::get_if<TripletProblem>(&read)) {
        printLine(problemLine(*problem, fileName, limits));
        return {};
    }
    if (SparseCells* entries = std::get_if<SparseCells>(&read)) {
        // Taken before the move below, which may empty the entries. The count covers the full
        // grid, not the stored entries: 3 rows by 4 columns give 12.
        const std::uint64_t missing = entries->missing, count = entries->rows * entries->columns;
        PictureCells binned = binsOfEntries(std::move(*entries), limits, colors);
        if (missing > 0) printWarning(missingCellsLine(missing, count));
        return binned;
    }
    TableCells& cells = std::get<TableCells>(read);
    // The reader checked both counts against the picture's limits, which keep them within int.
    PictureCells held;
    held.values = std::make_unique<Matrix<float>>(static_cast<int>(cells.rows), static_cast<int>(cells.columns),
                                                  std::move(cells.cells));
    const std::uint64_t count = cells.rows * cells.columns;
    // Starting at row 0 with the full count relies on the rows lying back to back. The range comes
    // from the cells themselves, before binsOfHeld receives them.
    colors.boundAll(held.values->row(0), count);
    held.missing = cells.missing;
    held.labels = std::move(cells.labels);
    if (held.missing > 0) printWarning(missingCellsLine(held.missing, count));
    return binsOfHeld(std::move(held), limits);
}
