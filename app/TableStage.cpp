/*
 * Reads a text table into a matrix and bounds the colour map by its cells. The first row is read
 * in order, then workers may take rows, and the same reader goes on in order with what they leave.
 * A problem at any of these steps, or from finish(), is printed and gives nullptr, with colors and
 * missing left as they were.
 */
#include "app/Converter.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <variant>
#include <vector>

#include "app/Messages.h"

namespace {

std::string tableProblem(const TableProblem& problem, const char* fileName, int pixelsPerCell) {
    const std::string at = " at " + describe(problem.at) + " of " + fileName;
    switch (problem.kind) {
    case TableProblem::Kind::NotAValue:
        return "Not a value" + at + ": '" + problem.field + "'";
    case TableProblem::Kind::RaggedRow:
        if (problem.expectedFields == 0) return std::string("No fields to read") + at;
        return "Line " + std::to_string(problem.at.line) + " of " + fileName + " has " +
               counted(problem.fields, "field") + " where the first row has " +
               std::to_string(problem.expectedFields);
    case TableProblem::Kind::NoRows:
        return std::string("No data rows in ") + fileName;
    case TableProblem::Kind::OnlyMissing:
        return std::string("Every cell of ") + fileName + " is a missing value";
    case TableProblem::Kind::TooLarge:
        break;
    }
    return tooLarge(problem.rows, problem.fields, fileName, pixelsPerCell);
}

// The range of a table's cells, NaN left out, as bound() on each cell in text order makes it.
void boundCells(const float* cells, std::uint64_t count, ColorMap& colors, const Workers* workers) {
    constexpr std::uint64_t kBandCells = std::uint64_t(1) << 20;
    // Below 2 x 2^20 = 2097152 cells there are not two full bands to share out, so a 1000 x 1000
    // table is bounded in one pass on this thread.
    if (!workers || workers->count() < 2 || count < 2 * kBandCells) {
        colors.boundAll(cells, count);
        return;
    }
    struct BandRange {
        std::uint64_t begin;
        float low, high;
    };
    std::mutex lock;
    std::vector<BandRange> ranges;
    workers->forBands(count, kBandCells, [&](std::uint64_t begin, std::uint64_t end) {
        // A map of its own for each band keeps the workers from writing to colors together; the
        // lock is held only to store the result. Bands are stored as they finish, which is why
        // they are sorted afterwards.
        ColorMap band;
        band.boundAll(cells + begin, end - begin);
        const std::lock_guard<std::mutex> hold(lock);
        ranges.push_back({begin, band.getMinValue(), band.getMaxValue()});
    });
    // Band after band in text order, each band's first least and first greatest: the first of
    // equal values stays, as it does cell by cell. A band of NaNs only has its ends crossed.
    std::sort(ranges.begin(), ranges.end(), [](const BandRange& a, const BandRange& b) { return a.begin < b.begin; });
    for (const BandRange& range : ranges) {
        // Bounding by crossed ends would put an empty map's starting values into the range.
        if (!(range.low <= range.high)) continue;
        colors.bound(range.low);
        colors.bound(range.high);
    }
}

}  // namespace

std::unique_ptr<Matrix<float>> readTableMatrix(TextScanner& scanner, const TextFormat& format, ColorMap& colors,
                                               const char* fileName, int pixelsPerCell, std::uint64_t& missing,
                                               const OnWorkers* onWorkers) {
    TableReader reader(format,
                       [pixelsPerCell](int rows, int columns) { return fitsInPicture(rows, columns, pixelsPerCell); });
    // stopped carries the first problem through the steps below: once it is set, no further rows
    // are read and finish() is not called.
    std::optional<TableProblem> stopped = reader.readFirstRow(scanner);
    // Without workers its rest stays empty, and readRows below takes every remaining row from
    // scanner.
    RowsOnWorkers onRows;
    if (!stopped && onWorkers)
        onRows = readRowsOnWorkers(scanner, onWorkers->source, onWorkers->descriptor, onWorkers->decimalComma, reader,
                                   format, onWorkers->workers, onWorkers->blocks);
    if (!stopped) stopped = reader.readRows(onRows.rest ? *onRows.rest : scanner);   // where reading goes on in order
    std::variant<TableCells, TableProblem> read = stopped ? std::variant<TableCells, TableProblem>(*stopped) : reader.finish();
    if (const TableProblem* problem = std::get_if<TableProblem>(&read)) {
        printLine(tableProblem(*problem, fileName, pixelsPerCell));
        return nullptr;
    }
    // A reference, so that the cells are moved into the matrix and not copied. Only the cells are
    // given away; rows, columns and missing are still read below.
    TableCells& table = std::get<TableCells>(read);
    // The reader checked both counts against int and the picture's size.
    auto values = std::make_unique<Matrix<float>>(static_cast<int>(table.rows), static_cast<int>(table.columns),
                                                  std::move(table.cells));
    // The cells now belong to the matrix, and row(0) is taken as the start of all its rows, one
    // after another in memory.
    boundCells(values->row(0), table.rows * table.columns, colors, onWorkers ? &onWorkers->workers : nullptr);
    missing = table.missing;
    if (missing > 0)
        std::cerr << missing << " of " << table.rows * table.columns
                  << (missing == 1 ? " cells is a missing value" : " cells are missing values") << std::endl;
    return values;
}
