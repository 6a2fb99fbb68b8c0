#ifndef HEATMAP_TEXT_TRIPLETTABLE_H
#define HEATMAP_TEXT_TRIPLETTABLE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/Storage.h"
#include "input/formats/CoordinateNames.h"
#include "input/formats/TableText.h"

// The cells that lines of ROW COLUMN VALUE name, collected as they are read and laid out at
// the end: the distinct rows are the matrix's rows from the top, the distinct columns its
// columns from the left, and a cell no line names is missing (NaN). An axis whose coordinates
// are all numbers has them in ascending order; one where any coordinate is a name has them
// all as names, in the order they first came, a number among them named by its shortest text
// (so 5 and 5.0 are still one row, named 5). Which of the two an axis is, is known only at the
// end: until a name comes, its coordinates are numbers, and the first name turns those that
// came before it into names, in their order, which their numbers already are.
// Each line takes 12 bytes until then (the ordinal numbers of its row and column among the
// distinct ones, in the order they came, and its value); the distinct coordinates, a few
// bytes each of those (names: their bytes and some 20 more, input/formats/CoordinateNames.h);
// the data line numbers, only where a line is not the one after the last (comments, blank lines).
// The shortest text that reads back to a coordinate: a genomic position stays 123456789. What
// names a triplet's row or column in a message and in the matrix's labels.
std::string coordinateText(double value);

// A row's or column's field: its number, or else its name.
struct TripletCoordinate {
    std::optional<double> number;
    std::string_view name;   // the field as a label, where it reads as no number
};

class TripletTable {
public:
    explicit TripletTable(ShapeCheck fits) : fits(std::move(fits)) {}
    TripletTable(const TripletTable&) = delete;
    TripletTable& operator=(const TripletTable&) = delete;

    // Adds the triplet of line `line` of the text (lines come in ascending order); false, adding
    // nothing, when its row or column would make a picture beyond what fits.
    bool add(const TripletCoordinate& row, const TripletCoordinate& column, float value, std::uint64_t line);

    std::uint64_t triplets() const { return count; }
    std::uint64_t rows() const { return rowAxis.size(); }
    std::uint64_t columns() const { return columnAxis.size(); }

    // The first cell that two lines name, in the order of the second line: its row and column
    // as their labels, and whether each axis is one of names.
    struct Repeat {
        std::uint64_t firstLine, secondLine;
        std::string row, column;
        bool namedRows, namedColumns;
    };

    // The matrix, row by row, with its coordinates as its labels, or the first cell named twice.
    std::variant<TableCells, Repeat> finish();

    // The same as entries sorted row by row, without laying the matrix out: memory follows
    // the triplets (some 50 bytes each while they are sorted), not the cells.
    std::variant<SparseCells, Repeat> finishEntries();

private:
    struct Entry {
        std::uint32_t row, column;
        float value;
    };
    // The distinct values of one coordinate, numbered as they come: numbers until a name
    // comes, names from then on (named), the numbers before it among them.
    struct Axis {
        std::unordered_map<std::uint64_t, std::uint32_t> numbers;   // by the double's bits
        std::vector<double> values;                                 // by number
        std::uint64_t lastBits = 0;                                 // the last one looked up: lines often share it
        std::uint32_t lastNumber = UINT32_MAX;
        CoordinateNames names;                                      // where named
        bool named = false;
        std::uint32_t numberOf(const TripletCoordinate& coordinate);   // adds it where it is new
        std::uint32_t numberOf(double value);
        void nameAll();                                             // the numbers so far become names
        std::uint64_t size() const { return named ? names.size() : values.size(); }
        std::string textOf(std::uint32_t number) const;             // the label of one
        std::vector<std::uint32_t> ranks() const;                   // by number: its place among the rows (columns)
        std::vector<std::string> labels(const std::vector<std::uint32_t>& ranks);   // in that order; names are taken
    };

    Entry* entries() const { return static_cast<Entry*>(storage.data()); }
    std::uint64_t lineOf(std::uint64_t triplet) const;
    Repeat repeatOf(std::uint64_t first, std::uint64_t second) const;   // of two triplets of one cell

    const ShapeCheck fits;
    Axis rowAxis, columnAxis;
    Storage storage;   // the entries
    std::uint64_t count = 0;
    // (triplet, line) where a triplet's line is not the one after its predecessor's.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> lineJumps;
};

#endif
