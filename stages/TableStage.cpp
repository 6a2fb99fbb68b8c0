#include "stages/TableStage.h"

#include <algorithm>
#include <iterator>
#include <cassert>
#include <iostream>
#include <variant>
#include <vector>

#include "stages/BinsSink.h"
#include "stages/PyramidSink.h"
#include "app/Messages.h"
#include "app/Problems.h"
#include "app/StandardStreams.h"
#include "input/formats/RowReader.h"

void showAsWritten(TableProblem& problem, const TextInput& input, const TextFormat& format) {
    if (problem.kind != TableProblem::Kind::NotAValue || !format.decimalComma) return;
    constexpr std::size_t kShortened = 40;   // a field is kept to this many bytes, then "..."
    const bool shortened = problem.field.size() > kShortened;
    const std::size_t kept = shortened ? problem.field.size() - 3 : problem.field.size();
    if (const std::optional<std::string> original = input.original(problem.fieldOffset, kept))
        if (original->size() == kept) problem.field = *original + (shortened ? "..." : "");
}

void noteWhatWasLeftOut(const TableLayout& layout, const char* fileName) {
    if (layout.headerOverIndex)
        printWarning(std::string("Note: the first line of ") + fileName + " is a header over a column of row labels " +
                     "(its first field is empty): both are left out; --keep-labels reads them as data");
    if (layout.numericHeader)
        printWarning(std::string("Note: the first line of ") + fileName + " is a header of rising whole numbers " +
                     "(column numbers or years) over rows that are not: it is left out; --keep-labels reads it as data");
    if (layout.quotedRowNames)
        printWarning(std::string("Note: the first column of ") + fileName + " holds quoted row names: it is left out; " +
                     "--keep-labels reads it as data");
    if (layout.trailingDelimiter)
        printWarning(std::string("Note: every row of ") + fileName + " ends with its delimiter, after which no field is read");
}

void reportMissingCells(std::uint64_t missing, std::uint64_t cells) {
    if (missing > 0)
        printWarning(std::to_string(missing) + " of " + std::to_string(cells) +
                     (missing == 1 ? " cells is a missing value" : " cells are missing values"));
}

namespace {

// The range of a table's cells, NaN left out, as bound() on each cell in text order makes it:
// band after band, each band's first least and first greatest, so that the first of equal
// values stays, as it does cell by cell. A band of NaNs only has its ends crossed.
void boundCells(const float* cells, std::uint64_t count, ColorMap& colors, const Workers& workers) {
    constexpr std::uint64_t kBandCells = std::uint64_t(1) << 20;
    if (workers.count() < 2 || count < 2 * kBandCells) {
        colors.boundAll(cells, count);
        return;
    }
    const std::uint64_t bands = (count + kBandCells - 1) / kBandCells;
    struct Range {
        float low, high;
    };
    std::vector<Range> ranges(static_cast<std::size_t>(bands));
    InOrder inOrder([&](std::uint64_t band) {
        const Range& range = ranges[static_cast<std::size_t>(band)];
        if (range.low <= range.high) {
            colors.bound(range.low);
            colors.bound(range.high);
        }
        return true;
    });
    workers.forBands(bands, 1, [&](std::uint64_t first, std::uint64_t end) {
        for (std::uint64_t band = first; band < end; ++band) {
            const std::uint64_t begin = band * kBandCells;
            ColorMap range;
            range.boundAll(cells + begin, std::min(kBandCells, count - begin));
            ranges[static_cast<std::size_t>(band)] = {range.getMinValue(), range.getMaxValue()};
            inOrder.done(band);
        }
    });
}

}  // namespace

PictureCells readTableMatrix(TextInput& input, const TextFormat& format, ColorMap& colors, const char* fileName,
                             const PictureShape& picture) {
    TableReader reader(format, [&picture](int rows, int columns) {
        return picture.fits(std::uint64_t(rows), std::uint64_t(columns));
    });
    if (std::optional<TableProblem> stopped = reader.readFirstRow(input.scanner())) {
        showAsWritten(*stopped, input, format);
        printLine(problemLine(*stopped, fileName, picture));
        return {};
    }
    return readTableRows(input, reader, format, colors, fileName, picture);
}

PictureCells readTableRows(TextInput& input, TableReader& reader, const TextFormat& format, ColorMap& colors,
                           const char* fileName, const PictureShape& picture) {
    input.readRows(reader);
    const std::optional<TableProblem> stopped = reader.readRows(input.scanner());   // where reading goes on in order
    std::variant<TableCells, TableProblem> read = stopped ? std::variant<TableCells, TableProblem>(*stopped) : reader.finish();
    if (TableProblem* problem = std::get_if<TableProblem>(&read)) {
        showAsWritten(*problem, input, format);
        printLine(problemLine(*problem, fileName, picture));
        return {};
    }
    noteWhatWasLeftOut(reader.labels(), fileName);
    TableCells& table = std::get<TableCells>(read);
    PictureCells cells;
    // The reader checked both counts against the picture's limits, which keep them within int.
    cells.values = std::make_unique<Matrix<float>>(static_cast<int>(table.rows), static_cast<int>(table.columns),
                                                   std::move(table.cells));
    cells.grid = picture.gridOf(table.rows, table.columns);
    boundCells(cells.values->row(0), table.rows * table.columns, colors, input.workers());
    cells.missing = table.missing;
    cells.labels = std::move(table.labels);
    reportMissingCells(table.missing, table.rows * table.columns);
    return cells;
}

namespace {

// The rows the one thread reads after the workers, a buffer of them at a time into cells:
// each full buffer, and the last, widens colors and goes to take(cells, count, row names),
// after which only the buffer's counts of rows and missing cells stay. What stopped the rows,
// where something did; the buffer's last part is then not taken.
template <typename Take>
std::optional<TableProblem> readRowsInBuffers(TextScanner& text, const TableReader& table, RowCells& cells,
                                              const RowsFit& fits, ColorMap& colors, Take take) {
    RowReader reader(table.rowLayout(), cells);
    const auto hand = [&] {
        colors.boundAll(cells.data(), static_cast<std::size_t>(cells.count()));
        take(cells.data(), cells.count(), cells.takeRowNames());
        cells.dropFrom(0);   // the counts of rows and missing cells stay
    };
    while (RowReader::skipToData(text)) {
        const RowReader::Line line = reader.readLine(text, false);
        if (line.firstBad) return line.firstBad;
        if (std::optional<TableProblem> stopped = reader.endRow(text, line, table.columns(), fits)) return stopped;
        if (cells.count() >= kBinBufferCells) hand();
    }
    hand();
    return std::nullopt;
}

// What the one thread read after the workers: what stopped it, where something did; the
// missing cells, and the names of the rows that start a bin.
struct RestOfRows {
    std::optional<TableProblem> stopped;
    std::uint64_t missing = 0;
    std::vector<std::string> binNames;
};

// The rows the one thread reads after the workers, into the bins, a buffer of them at a time.
// The table's text holds `rows` rows in all, of which rowsBefore have been read.
RestOfRows readRestOfRows(TextScanner& text, const TableReader& table, Bins& bins, ColorMap& colors,
                          std::uint64_t rows, std::uint64_t rowsBefore) {
    RestOfRows rest;
    RowCells cells;
    const RowsFit fits = [&](std::uint64_t read) {
        if (rowsBefore + read > rows) throw ReadError("the text changed while it was read");
        return true;
    };
    std::uint64_t rowsNamed = rowsBefore;
    rest.stopped = readRowsInBuffers(text, table, cells, fits, colors,
                                     [&](const float* values, std::uint64_t count, std::vector<std::string> names) {
                                         bins.add(values, count);
                                         const std::uint64_t named = names.size();
                                         addBinNames(rest.binNames, std::move(names), rowsNamed, bins.binSide());
                                         rowsNamed += named;
                                     });
    if (rest.stopped) return rest;
    if (rowsBefore + cells.rows() != rows) throw ReadError("the text changed while it was read");
    rest.missing = cells.missing();
    return rest;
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
    const std::uint64_t rows = 1 + input.countDataLines(), columns = table.columns();
    if (!picture.fits(rows, columns)) {
        printLine(picture.refusal(rows, columns, fileName));
        return {};
    }
    PictureCells result;
    result.grid = picture.gridOf(rows, columns);
    if (result.grid.binSide == 1) return readTableRows(input, table, format, colors, fileName, picture);
    Bins bins(rows, columns, result.grid.binSide, picture.reduction());
    const RowCells& first = table.cellsRead();
    const std::uint64_t firstMissing = first.missing();
    colors.boundAll(first.data(), static_cast<std::size_t>(first.count()));
    bins.add(first.data(), first.count());
    BinParts parts(bins, &colors);
    BinRowBlockReading reading(table, parts, 1, rows, result.grid.binSide);
    input.readRows(reading);
    assert(parts.allAdded());
    RestOfRows rest = readRestOfRows(input.scanner(), table, bins, colors, rows, reading.rows());
    if (rest.stopped) {
        showAsWritten(*rest.stopped, input, format);
        printLine(problemLine(*rest.stopped, fileName, picture));
        return {};
    }
    const std::uint64_t missing = firstMissing + reading.missing() + rest.missing;
    // The bins' names: the first row's, then those of the rows the blocks and the rest begin bins with.
    result.labels = table.takeAxisLabels();
    result.labels.columns = namesOfBins(std::move(result.labels.columns), result.grid.binSide);
    std::vector<std::string>& rowNames = result.labels.rows;
    rowNames.insert(rowNames.end(), std::make_move_iterator(reading.rowNames().begin()),
                    std::make_move_iterator(reading.rowNames().end()));
    rowNames.insert(rowNames.end(), std::make_move_iterator(rest.binNames.begin()),
                    std::make_move_iterator(rest.binNames.end()));
    noteWhatWasLeftOut(table.labels(), fileName);
    if (missing == rows * columns) {
        printLine(problemLine(TableProblem{TableProblem::Kind::OnlyMissing, {1, 1}, "", 0, 0, 0}, fileName, picture));
        return {};
    }
    reportMissingCells(missing, rows * columns);
    if (rowNames.size() != (rows + result.grid.binSide - 1) / result.grid.binSide) rowNames.clear();
    result.values = bins.finish(result.missing);
    return result;
}

namespace {

// What the one thread read after the workers into the pyramid: what stopped it, where
// something did; the rows, the missing cells, and the rows' names.
struct SpooledRows {
    std::optional<TableProblem> stopped;
    std::uint64_t rows = 0, missing = 0;
    std::vector<std::string> names;
};

// The rows the one thread reads after the workers, into the pyramid, a buffer of them at a
// time; rowsBefore have been read.
SpooledRows spoolRestOfRows(TextScanner& text, const TableReader& table, PyramidSpool& pyramid, ColorMap& colors,
                            std::uint64_t rowsBefore) {
    SpooledRows rest;
    RowCells cells;
    const RowsFit fits = [&](std::uint64_t read) { return table.holds(rowsBefore + read); };
    rest.stopped = readRowsInBuffers(text, table, cells, fits, colors,
                                     [&](const float* values, std::uint64_t count, std::vector<std::string> names) {
                                         pyramid.add(values, count);
                                         rest.names.insert(rest.names.end(), std::make_move_iterator(names.begin()),
                                                           std::make_move_iterator(names.end()));
                                     });
    if (rest.stopped) return rest;
    rest.rows = cells.rows();
    rest.missing = cells.missing();
    return rest;
}

}  // namespace

PictureCells readTablePyramid(TextInput& input, const TextFormat& format, ColorMap& colors, const char* fileName,
                              const PictureShape& picture, PyramidSpool& pyramid) {
    TableReader table(format, [&picture](int rows, int columns) {
        return picture.fits(std::uint64_t(rows), std::uint64_t(columns));
    });
    if (std::optional<TableProblem> stopped = table.readFirstRow(input.scanner())) {
        showAsWritten(*stopped, input, format);
        printLine(problemLine(*stopped, fileName, picture));
        return {};
    }
    if (table.rows() == 0) return readTableRows(input, table, format, colors, fileName, picture);   // no data row
    const std::uint64_t columns = table.columns();
    pyramid.begin(columns, PyramidSpool::kUnknownRows);
    const RowCells& first = table.cellsRead();
    colors.boundAll(first.data(), static_cast<std::size_t>(first.count()));
    pyramid.add(first.data(), first.count());
    PyramidParts parts(pyramid, &colors);
    PyramidRowBlockReading reading(table, parts, 1);
    input.readRows(reading);
    SpooledRows rest = spoolRestOfRows(input.scanner(), table, pyramid, colors, reading.rows());
    if (rest.stopped) {
        showAsWritten(*rest.stopped, input, format);
        printLine(problemLine(*rest.stopped, fileName, picture));
        return {};
    }
    const std::uint64_t rows = reading.rows() + rest.rows;
    const std::uint64_t missing = first.missing() + reading.missing() + rest.missing;
    if (missing == rows * columns) {
        printLine(problemLine(TableProblem{TableProblem::Kind::OnlyMissing, {1, 1}, "", 0, 0, 0}, fileName, picture));
        return {};
    }
    noteWhatWasLeftOut(table.labels(), fileName);
    PictureCells result;
    result.labels = table.takeAxisLabels();   // with the first row's name, where it has one
    std::vector<std::string>& rowNames = result.labels.rows;
    rowNames.insert(rowNames.end(), std::make_move_iterator(reading.rowNames().begin()),
                    std::make_move_iterator(reading.rowNames().end()));
    rowNames.insert(rowNames.end(), std::make_move_iterator(rest.names.begin()), std::make_move_iterator(rest.names.end()));
    if (rowNames.size() != rows) rowNames.clear();
    reportMissingCells(missing, rows * columns);
    pyramid.finish();
    result.spooled = true;
    result.missing = missing;
    return result;
}
