#ifndef HEATMAP_TEXT_TRIPLETTABLE_H
#define HEATMAP_TEXT_TRIPLETTABLE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/Storage.h"
#include "input/formats/TableText.h"

// The cells that lines of ROW COLUMN VALUE name, collected as they are read and laid out at
// the end: the distinct rows in ascending order are the matrix's rows from the top, the
// distinct columns its columns from the left, and a cell no line names is missing (NaN).
// Each line takes 12 bytes until then (the ordinal numbers of its row and column among the
// distinct ones, in the order they came, and its value); the distinct coordinates, a few
// bytes each of those; the data line numbers, only where a line is not the one after the
// last (comments, blank lines).
// The shortest text that reads back to a coordinate: a genomic position stays 123456789. What
// names a triplet's row or column in a message and in the matrix's labels.
std::string coordinateText(double value);

class TripletTable {
public:
    explicit TripletTable(ShapeCheck fits) : fits(std::move(fits)) {}
    TripletTable(const TripletTable&) = delete;
    TripletTable& operator=(const TripletTable&) = delete;

    // Adds the triplet of line `line` of the text (lines come in ascending order); false, adding
    // nothing, when its row or column would make a picture beyond what fits.
    bool add(double row, double column, float value, std::uint64_t line);

    std::uint64_t triplets() const { return count; }
    std::uint64_t rows() const { return rowAxis.values.size(); }
    std::uint64_t columns() const { return columnAxis.values.size(); }

    // The first cell that two lines name, in the order of the second line.
    struct Repeat {
        std::uint64_t firstLine, secondLine;
        double row, column;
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
    // The distinct values of one coordinate, numbered as they come.
    struct Axis {
        std::unordered_map<std::uint64_t, std::uint32_t> numbers;   // by the double's bits
        std::vector<double> values;                                 // by number
        std::uint64_t lastBits = 0;                                 // the last one looked up: lines often share it
        std::uint32_t lastNumber = UINT32_MAX;
        std::uint32_t numberOf(double value);                       // adds it where it is new
        std::vector<std::uint32_t> ranks() const;                   // by number: its place in ascending order
        std::vector<std::string> labels(const std::vector<std::uint32_t>& ranks) const;   // in ascending order
    };

    Entry* entries() { return static_cast<Entry*>(storage.data()); }
    std::uint64_t lineOf(std::uint64_t triplet) const;

    const ShapeCheck fits;
    Axis rowAxis, columnAxis;
    Storage storage;   // the entries
    std::uint64_t count = 0;
    // (triplet, line) where a triplet's line is not the one after its predecessor's.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> lineJumps;
};

#endif
