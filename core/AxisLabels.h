#ifndef HEATMAP_CORE_AXISLABELS_H
#define HEATMAP_CORE_AXISLABELS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The names of a matrix's rows (from the top) and columns (from the left), as its input gave
// them: a table's header and row names, a triplet file's coordinates. An empty list means the
// input named none, and its labels are the indices 0, 1, ...; a list is either empty or has
// one name for every row (column). With --fit, where cells are reduced into bins, a bin's name
// is that of its first row (column): the names of the others are not kept, so that a table of
// many rows takes no more memory for them than for its bins.
struct AxisLabels {
    std::vector<std::string> rows, columns;
    // The index of the first row and column where they have no names: 1 in a Matrix Market
    // file, whose entries count from 1, so that a label names the row the file calls so.
    std::uint64_t firstIndex = 0;

    // The name of row (column) k: its own, or the index.
    std::string row(std::size_t k) const { return k < rows.size() ? rows[k] : std::to_string(firstIndex + k); }
    std::string column(std::size_t k) const {
        return k < columns.size() ? columns[k] : std::to_string(firstIndex + k);
    }
};

// Appends to bins the names, of rows (columns) first on, of those that start a bin of side.
inline void addBinNames(std::vector<std::string>& bins, std::vector<std::string>&& names, std::uint64_t first,
                        std::uint64_t side) {
    for (std::uint64_t k = (side - first % side) % side; k < names.size(); k += side)
        bins.push_back(std::move(names[static_cast<std::size_t>(k)]));
}

// The names of bins of side rows (columns) each: those of their first rows (columns).
inline std::vector<std::string> namesOfBins(std::vector<std::string> names, std::uint64_t side) {
    std::vector<std::string> bins;
    addBinNames(bins, std::move(names), 0, side);
    return bins;
}

#endif
