#ifndef HEATMAP_TEXT_TRIPLETREADER_H
#define HEATMAP_TEXT_TRIPLETREADER_H

#include <cstdint>
#include <string>
#include <variant>

#include "input/formats/TableText.h"
#include "input/numbers/TextScanner.h"

// Lines of ROW COLUMN VALUE, as a database's SELECT row, col, value writes them, read as
// tables are read (input/formats/RowReader.h): fields separated by runs of blanks or by the delimiter
// that the format gives or the first data line decides, '#' comment lines and blank lines
// skipped wherever they are, the first data line skipped as a header where no field of it
// reads as a number, the format's lines to skip and fields to drop. ROW and COLUMN are finite
// numbers of the number grammar (an optional sign, digits with at most one point, an
// exponent), each read to the nearest double, or names: any other field, its quotes taken off
// as a table's are (a doubled quote inside standing for one). An axis whose coordinates are all
// numbers has its distinct ones sorted ascending; one with any name has its distinct
// coordinates in the order they first come, numbers among them too; the rows are the
// matrix's rows from the top, the columns its columns from the left (input/formats/TripletTable.h).
// What is no coordinate: an empty field, a quoted one with more after its closing quote or
// with none, one longer than 800 bytes, a number beyond the doubles (1e400: a name it could
// be, but surely is not). VALUE is a table's field: a number, an infinity, or a missing value.
// A cell that no line names is missing (NaN) too.

struct TripletProblem {
    enum class Kind {
        NotACoordinate,   // at, text; column: whether it is the column's rather than the row's
        NotAValue,        // at, text: the value field
        Fields,           // at (its line), count: a line without three fields, or with more
        NoRows,           // no data line at all
        OnlyMissing,      // every cell is a missing value
        TooLarge,         // rows x columns: the distinct coordinates make a picture beyond what fits
        Repeated,         // line, otherLine, rowLabel, columnLabel: two lines name one cell
    };
    Kind kind;
    TextPosition at{1, 1};
    std::string text;
    bool column = false;
    std::uint64_t count = 0;
    std::uint64_t rows = 0, columns = 0;
    std::uint64_t line = 0, otherLine = 0;
    std::string rowLabel, columnLabel;        // as the labels give them: a number's shortest text, or a name
    bool namedRows = false, namedColumns = false;   // whether that axis has names, which are the input's bytes
};

// Reads the whole text; the cells are the matrix row by row, with its missing ones counted.
std::variant<TableCells, TripletProblem> readTriplets(TextScanner& text, const TextFormat& format, ShapeCheck fits);

// readTriplets, but where asEntries agrees to the matrix's size, its cells come as the
// triplets' entries (TripletTable::finishEntries), never laid out whole.
std::variant<TableCells, SparseCells, TripletProblem> readTripletEntries(TextScanner& text, const TextFormat& format,
                                                                         ShapeCheck fits, const ShapeCheck& asEntries);

#endif
