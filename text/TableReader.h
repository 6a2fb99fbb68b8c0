#ifndef HEATMAP_TEXT_TABLEREADER_H
#define HEATMAP_TEXT_TABLEREADER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/Storage.h"
#include "text/TextScanner.h"

// How the text of a matrix is written, beyond the number grammar.
struct TextFormat {
    bool decimalComma = false;       // "1,5" is 1.5; the reader's source turns commas into points
    // Tables only. The field separator: ',' ';' '|' or '\t', or ' ' for runs of blanks; when
    // not given, the first data line decides.
    std::optional<char> delimiter;
    std::uint64_t skipRows = 0;      // lines dropped first, before comments and blank lines count
    std::uint64_t skipColumns = 0;   // fields dropped at the start of every row (labels)
};

// The cells of a table, row by row: a value, or NaN for a missing one.
struct TableCells {
    Storage cells;
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    std::uint64_t missing = 0;
};

// Why a table cannot be read, and where.
struct TableProblem {
    enum class Kind {
        NotAValue,     // field: a field that is neither a value nor a missing value
        RaggedRow,     // a row of fields fields where the first row has expectedFields
        NoRows,        // no data row at all
        OnlyMissing,   // every cell is a missing value
        TooLarge,      // a picture of rows x fields beyond what fits
    };
    Kind kind;
    TextPosition at{1, 1};
    std::string field;   // its text, shortened
    std::uint64_t fields = 0;
    std::uint64_t expectedFields = 0;
    std::uint64_t rows = 0;
};

// Whether a picture of rows x columns can be made; the reader stops as soon as it cannot.
using ShapeCheck = std::function<bool(int rows, int columns)>;

// A table read in steps, so that the rows after its first can be read elsewhere (on other
// threads, by readers of rows) and added in their place.
class TableReader {
public:
    TableReader(const TextFormat& format, ShapeCheck fits);

    // A reader of a stretch of a table's lines that starts at a line's start, after its first
    // data row: rows of columns fields with delimiter between them; no lines to skip, no
    // header. It checks no size, and has no table to finish: addRows takes its rows.
    static TableReader ofRows(const TextFormat& format, char delimiter, std::uint64_t columns);

    // Reads on (after the lines to skip, the first time) up to and including the first data
    // row, and stops there; what stopped it, where something did.
    std::optional<TableProblem> readFirstRow(TextScanner& text) { return read(text, true); }

    // Reads the rows that follow in text, to its end: the scanner that read the rows before,
    // or another that starts where they end. What stopped it, where something did.
    std::optional<TableProblem> readRows(TextScanner& text) { return read(text, false); }

    // Adds the rows a reader of rows has read, after those of this table; false, adding
    // nothing, when the table would grow beyond what fits (reading them here tells where).
    bool addRows(TableReader& rows);

    // Makes room for count more cells at once, so that claimRows never moves the table; false,
    // changing nothing, where there is not the memory or the address space for it. Room that is
    // never written takes no memory.
    bool reserveRoom(std::uint64_t count);

    // addRows without the copy: counts the rows in and returns where their cells go, in the
    // room reserveRoom made, for the caller to copy them there; nullptr, adding nothing, when
    // the table would grow beyond what fits or beyond that room.
    float* claimRows(const TableReader& rows);

    // The table, or why there is none, at the end of the text.
    std::variant<TableCells, TableProblem> finish();

    char delimiter() const { return delimiterChar; }
    std::uint64_t columns() const { return table.columns; }
    std::uint64_t rows() const { return table.rows; }
    std::uint64_t cellCount() const { return stored; }
    const float* cells() const { return static_cast<const float*>(table.cells.data()); }

    enum class Field { Value, Missing, NotAValue };

private:
    std::optional<TableProblem> read(TextScanner& from, bool firstRowOnly);
    // Whether c ends a field: its delimiter, or a blank between fields of blanks, or a line end
    // (the end of the text reads as NUL).
    bool endsField(char c) {
        if (c == '\0') return text->atEnd();   // a NUL byte inside the text ends nothing
        return c == '\n' || c == '\r' || (delimiterChar == ' ' ? c == ' ' || c == '\t' : c == delimiterChar);
    }
    // Blanks around a field in a delimited line; a tab that is the delimiter is no blank.
    void skipPadding() {
        if (delimiterChar == '\t') text->skipWhile([](char c) { return c == ' '; });
        else text->skipWhile([](char c) { return c == ' ' || c == '\t'; });
    }

    bool skipToData();   // past blank and comment lines; false at the end of the text
    std::optional<TableProblem> readRow();
    // Counts a data row, or says why its shape is wrong.
    std::optional<TableProblem> endRow(std::uint64_t lineStart, std::uint64_t fields, std::uint64_t missing);
    Field readField(float& value, std::uint64_t start);
    Field readQuoted(float& value);
    void skipField();
    Field notAValue(std::uint64_t start);
    void store(float value);
    std::size_t reserve(std::size_t count);   // room for at least count more cells; returns the room
    float* cells() { return static_cast<float*>(table.cells.data()); }

    TextScanner* text = nullptr;
    TextFormat format;
    ShapeCheck fits;
    char delimiterChar;   // 0 until the first data line decides
    bool skippedRows = false;
    bool headerDecided = false;
    bool columnsKnown = false;
    TableCells table;
    std::uint64_t stored = 0;   // cells in table.cells
    std::string word;           // a field's text, when it is read as text
    std::string badField;       // the text of the first field that is no value, for its message
    std::string fieldHead;      // the first bytes of the field being read
};

// Reads a whole table: every data line is a row and its fields are the columns. Lines whose
// first non-blank character is '#', and blank lines, are skipped wherever they are, and so is
// a first data line in which no field reads as a value (a header). A field is a whole value
// of the number grammar, an infinity (inf or infinity with an optional sign, in any case) or a
// missing value (nan with an optional sign, NA, N/A, or an empty field), in any case. A field
// in double quotes is read without them; delimiters inside do not split it.
std::variant<TableCells, TableProblem> readTable(TextScanner& text, const TextFormat& format, ShapeCheck fits);

// The field separator a data line asks for: a semicolon if it holds one, else a comma (but
// not with decimal commas, which have become points by then), else a tab, else blanks.
char delimiterOf(std::string_view line);

#endif
