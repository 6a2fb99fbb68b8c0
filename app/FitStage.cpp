/*
 * Fills one Bins object with a matrix's cells, from a table's text or from a matrix already held.
 * A table's cells arrive in a fixed order: the first row, the rows the workers read, then the rest
 * on one thread. The row count from the first pass sizes the bins, and the last step checks
 * against it. A problem in the table is printed and gives PictureCells without values; a text that
 * changed between the passes throws ReadError.
 */
#include "app/FitStage.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "app/BinsReading.h"
#include "app/Problems.h"
#include "app/StandardStreams.h"
#include "app/TableStage.h"
#include "input/formats/RowReader.h"

namespace {

// The rows the one thread reads after the workers, into the bins, a buffer of them at a time;
// what stopped them, where something did. The table's text holds `rows` rows in all, of which
// rowsBefore have been read.
std::optional<TableProblem> readRestOfRows(TextScanner& text, const TableReader& table, Bins& bins, ColorMap& colors,
                                           std::uint64_t rows, std::uint64_t rowsBefore, std::uint64_t& missing,
                                           std::vector<std::string>& rowNames) {
    RowCells cells;
    RowReader reader(table.rowLayout(), cells);
    const RowsFit fits = [&](std::uint64_t read) {
        // The bins were sized for the counted rows, so a surplus row must not reach them: with
        // 1000 counted and 900 read before, the 101st row here throws.
        if (rowsBefore + read > rows) throw ReadError("the text changed while it was read");
        return true;
    };
    const auto addCells = [&] {
        colors.boundAll(cells.data(), static_cast<std::size_t>(cells.count()));
        bins.add(cells.data(), cells.count());
        cells.dropFrom(0);   // the counts of rows and missing cells stay
    };
    while (RowReader::skipToData(text)) {
        const RowReader::Line line = reader.readLine(text, false);
        if (line.firstBad) return line.firstBad;
        if (std::optional<TableProblem> problem = reader.endRow(text, line, table.columns(), fits)) return problem;
        // Tested between rows, so the bins get whole rows: with 300 columns and a limit of 1000
        // cells, the buffer would empty at 1200.
        if (cells.count() >= kBinBufferCells) addCells();
    }
    addCells();
    // Catches a text that became shorter, whose last bins would otherwise lack cells.
    if (rowsBefore + cells.rows() != rows) throw ReadError("the text changed while it was read");
    missing += cells.missing();
    rowNames.insert(rowNames.end(), cells.rowNames().begin(), cells.rowNames().end());
    return std::nullopt;
}

}  // namespace

PictureCells readTableBins(TextInput& input, const TextFormat& format, ColorMap& colors, const char* fileName,
                           const PictureShape& picture) {
    // The picture's shape is known, and checked, once the rows are counted.
    TableReader table(format, [](int, int) { return true; });
    if (std::optional<TableProblem> stopped = table.readFirstRow(input.scanner())) {
        showAsWritten(*stopped, input, format);
        printLine(problemLine(*stopped, fileName, picture));
        return {};
    }
    if (table.rows() == 0) return readTableRows(input, table, format, colors, fileName, picture);   // no data row
    // The first row is already consumed, hence the 1: 999 lines counted after it make 1000 rows.
    const std::uint64_t rows = 1 + input.countDataLines(), columns = table.columns();
    if (!picture.fits(rows, columns)) {
        printLine(picture.refusal(rows, columns, fileName));
        return {};
    }
    PictureCells result;
    result.grid = picture.gridOf(rows, columns);
    // A bin of one cell reduces nothing, so the ordinary reader goes on from the first row that
    // table already holds.
    if (result.grid.binSide == 1) return readTableRows(input, table, format, colors, fileName, picture);
    Bins bins(rows, columns, result.grid.binSide, picture.reduction());
    const RowCells& first = table.cellsRead();
    const std::uint64_t firstMissing = first.missing();
    colors.boundAll(first.data(), static_cast<std::size_t>(first.count()));
    bins.add(first.data(), first.count());
    BinParts parts(bins, &colors);
    BinRowsReading reading(table, parts, 1, rows);
    input.readRows(reading);
    // Every block must be in the bins before this thread adds the remaining rows to them.
    assert(parts.allAdded());
    std::uint64_t missing = firstMissing + reading.missing();
    result.labels = table.takeAxisLabels();   // the first row's name, then the blocks', then the rest
    std::vector<std::string>& rowNames = result.labels.rows;
    rowNames.insert(rowNames.end(), reading.rowNames().begin(), reading.rowNames().end());
    if (std::optional<TableProblem> stopped =
            readRestOfRows(input.scanner(), table, bins, colors, rows, reading.rows(), missing, rowNames)) {
        showAsWritten(*stopped, input, format);
        printLine(problemLine(*stopped, fileName, picture));
        return {};
    }
    noteWhatWasLeftOut(table.labels(), fileName);
    if (missing == rows * columns) {
        printLine(problemLine(TableProblem{TableProblem::Kind::OnlyMissing, {1, 1}, "", 0, 0, 0}, fileName, picture));
        return {};
    }
    reportMissingCells(missing, rows * columns);
    // Names are kept only when there is one for each row; with fewer, a name could not be matched
    // to its row.
    if (rowNames.size() != rows) rowNames.clear();
    result.values = bins.finish(result.missing);
    return result;
}

PictureCells binsOfHeld(PictureCells cells, const PictureShape& picture) {
    // A failed read comes without values and passes through unchanged.
    if (!cells.values) return cells;
    std::unique_ptr<Matrix<float>> values = std::move(cells.values);
    const auto rows = std::uint64_t(values->getRows()), columns = std::uint64_t(values->getColumns());
    cells.grid = picture.gridOf(rows, columns);
    if (cells.grid.binSide == 1 || rows == 0 || columns == 0) {
        cells.values = std::move(values);
        return cells;
    }
    Bins bins(rows, columns, cells.grid.binSide, picture.reduction());
    for (int i = 0; i < values->getRows(); ++i) bins.add(values->row(i), columns);
    // Frees the whole matrix before finish makes the reduced one, so that the two are not held
    // together.
    values.reset();
    cells.values = bins.finish(cells.missing);
    return cells;
}
