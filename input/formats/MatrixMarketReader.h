#ifndef HEATMAP_TEXT_MATRIXMARKETREADER_H
#define HEATMAP_TEXT_MATRIXMARKETREADER_H

#include <cstdint>
#include <string>
#include <variant>

#include "input/formats/TableText.h"
#include "input/numbers/TextScanner.h"

// A Matrix Market file: the banner %%MatrixMarket matrix FORMAT FIELD SYMMETRY (its words in
// any case), comment lines that start with %, the size line, then the entries, all separated
// by whitespace.
//   coordinate: ROWS COLUMNS ENTRIES, then each entry as ROW COLUMN VALUE, 1-based; a cell
//               no entry gives is 0, as the format means it.
//   array:      ROWS COLUMNS, then the values column by column.
// FIELD is real (or double), integer or pattern (coordinate only: every entry 1, no value);
// SYMMETRY general, or for a square matrix symmetric (an entry stands for its mirror image
// too; an array gives the lower triangle) or skew-symmetric (the mirror image is negated; the
// diagonal is 0 and given by no entry). complex and hermitian are not read.
//
// Values are read as the counts mode reads them (the nearest double, then the nearest float).

struct MatrixMarketProblem {
    enum class Kind {
        Banner,       // text: the banner, which is not one this reads
        Complex,      // text: "complex" or "hermitian"
        NotSquare,    // text: the symmetry; rows, columns
        NotACount,    // at, text: where the size line has no count
        TooLarge,     // rows, columns: a picture beyond what fits
        NotAnEntry,   // at, text
        Outside,      // at (its line), row, column (as given), rows, columns
        Diagonal,     // at: an entry on the diagonal of a skew-symmetric matrix
        Repeated,     // at, row, column: a cell (or its mirror image) given before
        TooFew,       // count entries of expected (text: a coordinate file's entry count as written)
        TooMany,      // at: the first one beyond expected (text: as for TooFew)
    };
    Kind kind;
    TextPosition at{1, 1};
    std::string text;
    std::uint64_t row = 0, column = 0, rows = 0, columns = 0, count = 0, expected = 0;
};

// Reads the whole file from the banner on; the cells are the matrix row by row, with no
// missing one. fits is asked about the size before any cell is allocated.
std::variant<TableCells, MatrixMarketProblem> readMatrixMarket(TextScanner& text, const ShapeCheck& fits);

// readMatrixMarket, but a coordinate file of a size asEntries agrees to is read as its entries,
// whatever the size it declares: memory follows the entries (some 40 bytes each, more for an
// entry of a symmetric matrix, which stands for its mirror image too), not the cells.
std::variant<TableCells, SparseCells, MatrixMarketProblem> readMatrixMarketEntries(TextScanner& text,
                                                                                   const ShapeCheck& fits,
                                                                                   const ShapeCheck& asEntries);

#endif
