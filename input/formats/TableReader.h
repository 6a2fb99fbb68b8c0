#ifndef HEATMAP_TEXT_TABLEREADER_H
#define HEATMAP_TEXT_TABLEREADER_H

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "input/formats/RowCells.h"
#include "input/formats/RowReader.h"
#include "input/formats/TableLayout.h"
#include "input/formats/TableText.h"
#include "input/numbers/TextScanner.h"

// A table read in steps, so that the rows after its first can be read elsewhere (on other
// threads, by readers of rows into cells of their own) and added in their place. Before its
// rows, the lines to skip are dropped, the first data line decides the delimiter where the
// format does not give it, a first data line in which no field reads as a value is a header,
// and the first row sets the width of every row.
class TableReader {
public:
    TableReader(const TextFormat& format, ShapeCheck fits);
    TableReader(const TableReader&) = delete;   // its reader of rows fills its cells
    TableReader& operator=(const TableReader&) = delete;

    // Reads on (after the lines to skip, the first time) up to and including the first data
    // row, and stops there; what stopped it, where something did.
    std::optional<TableProblem> readFirstRow(TextScanner& text);

    // Reads the rows that follow in text, to its end: the scanner that read the rows before,
    // or another that starts where they end. What stopped it, where something did.
    std::optional<TableProblem> readRows(TextScanner& text);

    // Adds rows read by a reader of rows, after those of this table; false, adding nothing,
    // when the table would grow beyond what fits (reading them here tells where).
    bool addRows(const RowCells& rows);

    // Makes room for count more cells at once, so that claimRows never moves the table; false,
    // changing nothing, where there is not the memory or the address space for it. Room that is
    // never written takes no memory.
    bool reserveRoom(std::uint64_t count) { return cells.reserveRoom(count); }

    // addRows without the copy: counts the rows in and returns where their cells go, in the
    // room reserveRoom made, for the caller to copy them there; nullptr, adding nothing, when
    // the table would grow beyond what fits or beyond that room.
    float* claimRows(const RowCells& rows);

    // The table, or why there is none, at the end of the text.
    std::variant<TableCells, TableProblem> finish();

    // The cells of the rows read here so far: after readFirstRow, the first row's.
    const RowCells& cellsRead() const { return cells; }

    // Once the first row is read: how the rows that follow it are written, and which fields of
    // the first lines were left out as labels or after a trailing delimiter.
    RowLayout rowLayout() const { return reader ? reader->layout() : RowLayout{}; }
    const TableLayout& labels() const { return layout; }
    // The names of the rows read here so far (taken: those of rows read elsewhere follow them)
    // and of the columns, as far as the text gave them (see AxisLabels): a header's fields,
    // the last `columns` of them where it has more (over an index, or over fields left out);
    // the first field of every row where any are left out. Read with decimal commas, the
    // names are those of the text as read, its commas made points.
    AxisLabels takeAxisLabels();
    std::uint64_t columns() const { return columnCount; }
    std::uint64_t rows() const { return cells.rows(); }

    // The one check of the table's size: its rows and columns within int, and fits agrees.
    // Public for a reading that takes the rows elsewhere, which must check them the same way.
    bool holds(std::uint64_t rowCount) const;

private:
    // How far the reading has come: the stages before the rows happen once each, in order.
    enum class Stage {
        SkipRows,    // the lines to skip are still to be dropped
        FirstLine,   // the next data line may be a header
        FirstRow,    // the next data line is the first row, whose width is every row's
        Rows,
    };

    void decideLayout(TextScanner& text);
    std::optional<TableProblem> readLineBeforeRows(TextScanner& text);
    void tryLaterStart(TextScanner& text, TableProblem& problem);
    RowsFit rowsFit() const {
        return [this](std::uint64_t rowCount) { return holds(rowCount); };
    }

    const TextFormat format;
    const ShapeCheck fits;
    Stage stage = Stage::SkipRows;
    RowCells cells;
    std::optional<RowReader> reader;   // once the first data line has decided the delimiter
    TableLayout layout;
    std::vector<std::string> header;   // a header's fields, where the text has one
    std::uint64_t columnCount = 0;     // once the first row has set it
};

// Reads a whole table: every data line is a row and its fields are the columns (see
// RowReader for the grammar), after the lines to skip and a header.
std::variant<TableCells, TableProblem> readTable(TextScanner& text, const TextFormat& format, ShapeCheck fits);

// The field separator a data line asks for: a semicolon if it holds one, else a comma (but
// not with decimal commas, which have become points by then), else a tab, else blanks.
char delimiterOf(std::string_view line);

#endif
