#ifndef HEATMAP_TEXT_TABLETEXT_H
#define HEATMAP_TEXT_TABLETEXT_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/AxisLabels.h"
#include "core/Bins.h"
#include "core/Storage.h"
#include "input/numbers/TextBuffer.h"

// How the text of a matrix is written, beyond the number grammar.
struct TextFormat {
    bool decimalComma = false;       // "1,5" is 1.5; the reader's source turns commas into points
    // Tables only. The field separator: ',' ';' '|' or '\t', or ' ' for runs of blanks; when
    // not given, the first data line decides.
    std::optional<char> delimiter;
    std::uint64_t skipRows = 0;      // lines dropped first, before comments and blank lines count
    std::uint64_t skipColumns = 0;   // fields dropped at the start of every row (labels)
    bool keepLabels = false;         // a header over an index, quoted row names: read as data
};

// The cells of a table, row by row: a value, or NaN for a missing one.
struct TableCells {
    Storage cells;
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    std::uint64_t missing = 0;
    AxisLabels labels;   // the names the text gave its rows and columns, where it gave any
};

// The cells of a sparse matrix as its entries, for a picture of bins (--fit) that the matrix
// laid out whole would need far more memory for than the entries and the bins.
struct SparseCells {
    std::uint64_t rows = 0, columns = 0;
    std::vector<CellEntry> entries;   // sorted row by row, left to right; no cell twice
    bool absentIsZero = false;        // a cell no entry gives: 0 (Matrix Market), else missing
    std::uint64_t missing = 0;        // the cells that are missing values, absent ones too
    AxisLabels labels;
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
    std::uint64_t fieldOffset = 0;   // where field's text starts in the whole text
    // For a field that is no value: its place among its line's fields (from 1, those skipped
    // counted), and the option that would read the rest, where trying found one.
    std::uint64_t fieldNumber = 0;
    enum class Remedy {
        None,
        SkipColumns,    // the field is its line's first read and the rest are values: --skip-columns=remedyCount
        SkipRows,       // on the first data line, after which the next reads: --skip-rows=remedyCount
        DecimalComma,   // a number with a decimal comma, in a table not delimited by commas
    };
    Remedy remedy = Remedy::None;
    std::uint64_t remedyCount = 0;
};

// Whether a picture of rows x columns can be made; the reader stops as soon as it cannot.
using ShapeCheck = std::function<bool(int rows, int columns)>;

#endif
