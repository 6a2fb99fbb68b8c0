#ifndef HEATMAP_CORE_AXISLABELS_H
#define HEATMAP_CORE_AXISLABELS_H

#include <cstddef>
#include <string>
#include <vector>

// The names of a matrix's rows (from the top) and columns (from the left), as its input gave
// them: a table's header and row names, a triplet file's coordinates. An empty list means the
// input named none, and its labels are the indices 0, 1, ...; a list is either empty or has
// one name for every row (column). They stay the matrix's with --fit, whose bins span several.
struct AxisLabels {
    std::vector<std::string> rows, columns;

    // The name of row (column) k: its own, or the index.
    std::string row(std::size_t k) const { return k < rows.size() ? rows[k] : std::to_string(k); }
    std::string column(std::size_t k) const { return k < columns.size() ? columns[k] : std::to_string(k); }
};

#endif
