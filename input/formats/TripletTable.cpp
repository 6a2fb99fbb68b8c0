/*
 * Numbers the distinct rows and columns of triplets as they arrive, and at the end turns the
 * collected entries into a matrix laid out whole or into sorted entries. add() stores just ordinal
 * numbers and the value, so an axis can switch from numbers to names without touching the entries
 * already stored. The finishing methods ask each axis for ranks, which map those ordinals to final
 * places, and look for a cell named twice. They take the labels last, because that empties a named
 * axis, whose names repeatOf() still needs.
 */
#include "input/formats/TripletTable.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

// Keys are compared bit by bit, so 5 and 5.0 share a row while doubles that differ in their last
// bit do not.
std::uint64_t bitsOf(double value) {
    if (value == 0) value = 0;   // -0 and 0 are one row
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// The switch to names must come before the lookup, so that the earlier numbers keep the ordinals
// that stored entries refer to.
std::uint32_t TripletTable::Axis::numberOf(const TripletCoordinate& coordinate) {
    if (coordinate.number) return numberOf(*coordinate.number);
    if (!named) nameAll();
    return names.numberOf(coordinate.name);
}

std::uint32_t TripletTable::Axis::numberOf(double value) {
    if (named) return names.numberOf(coordinateText(value));
    const std::uint64_t bits = bitsOf(value);
    // The test of lastNumber matters for a first coordinate of 0: its bits equal the initial
    // lastBits, though nothing has been looked up yet.
    if (bits == lastBits && lastNumber != UINT32_MAX) return lastNumber;
    const auto found = numbers.emplace(bits, static_cast<std::uint32_t>(values.size()));
    if (found.second) values.push_back(value == 0 ? 0.0 : value);
    lastBits = bits;
    lastNumber = found.first->second;
    return lastNumber;
}

// Names are added in ordinal order, so value k becomes name k. The lookup cache needs no reset, as
// numberOf(double) no longer reaches it once named is set.
void TripletTable::Axis::nameAll() {
    // Distinct doubles have distinct shortest texts, so that each number keeps its own.
    for (const double value : values) names.numberOf(coordinateText(value));
    // Assigning new containers gives their memory back, which clear() need not do.
    numbers = std::unordered_map<std::uint64_t, std::uint32_t>();
    values = std::vector<double>();
    named = true;
}

std::string TripletTable::Axis::textOf(std::uint32_t number) const {
    return named ? std::string(names.name(number)) : coordinateText(values[number]);
}

// For values 30, 10, 20 the sorted order is 1, 2, 0, and inverting it gives the ranks 2, 0, 1: 30
// goes to place 2.
std::vector<std::uint32_t> TripletTable::Axis::ranks() const {
    if (named) {   // in the order they came
        std::vector<std::uint32_t> rank(static_cast<std::size_t>(names.size()));
        std::iota(rank.begin(), rank.end(), 0u);
        return rank;
    }
    std::vector<std::uint32_t> order(values.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; });
    std::vector<std::uint32_t> rank(values.size());
    for (std::size_t k = 0; k < order.size(); ++k) rank[order[k]] = static_cast<std::uint32_t>(k);
    return rank;
}

bool TripletTable::add(const TripletCoordinate& row, const TripletCoordinate& column, float value, std::uint64_t line) {
    const std::uint64_t rowsBefore = rows(), columnsBefore = columns();
    const std::uint32_t rowNumber = rowAxis.numberOf(row), columnNumber = columnAxis.numberOf(column);
    // The shape is checked only when an axis has grown. The INT_MAX tests come first so that the
    // casts to int cannot overflow.
    if ((rows() > rowsBefore || columns() > columnsBefore) &&
        (rows() > std::uint64_t(INT_MAX) || columns() > std::uint64_t(INT_MAX) ||
         !fits(static_cast<int>(rows()), static_cast<int>(columns()))))
        return false;   // the picture so far is refused: the run ends, so the new coordinate may stay
    if ((count + 1) * sizeof(Entry) > storage.size()) {
        // Half as much again each time; with the pages moved rather than copied (core/Storage),
        // growing costs no second copy of the entries.
        const std::size_t grown = std::max<std::size_t>(storage.size() + storage.size() / 2, std::size_t(1) << 20);
        storage.resize(grown);
    }
    // The pointer is fetched after any resize, which may have moved the entries.
    entries()[count] = Entry{rowNumber, columnNumber, value};
    const std::uint64_t expected = count == 0 ? 0 : lineOf(count - 1) + 1;
    if (line != expected) lineJumps.emplace_back(count, line);
    ++count;
    return true;
}

std::uint64_t TripletTable::lineOf(std::uint64_t triplet) const {
    const auto after = std::upper_bound(lineJumps.begin(), lineJumps.end(), triplet,
                                        [](std::uint64_t k, const std::pair<std::uint64_t, std::uint64_t>& jump) {
                                            return k < jump.first;
                                        });
    // The first triplet always jumps, from no line to its own.
    const auto& jump = *(after - 1);
    return jump.second + (triplet - jump.first);
}

std::string coordinateText(double value) {
    char text[32];
    // The longest shortest form of a double takes 24 characters, so 32 suffice. No terminator is
    // written, hence the end pointer.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::vector<std::string> TripletTable::Axis::labels(const std::vector<std::uint32_t>& ranks) {
    if (named) return names.takeAll();   // their ranks are their numbers
    std::vector<std::string> inOrder(values.size());
    for (std::size_t number = 0; number < values.size(); ++number) inOrder[ranks[number]] = coordinateText(values[number]);
    return inOrder;
}

TripletTable::Repeat TripletTable::repeatOf(std::uint64_t first, std::uint64_t second) const {
    const Entry& entry = entries()[second];
    return Repeat{lineOf(first), lineOf(second), rowAxis.textOf(entry.row), columnAxis.textOf(entry.column),
                  rowAxis.named, columnAxis.named};
}

std::variant<TableCells, TripletTable::Repeat> TripletTable::finish() {
    const std::vector<std::uint32_t> rowRanks = rowAxis.ranks(), columnRanks = columnAxis.ranks();
    const std::uint64_t width = columns(), cells = rows() * width;
    TableCells table;
    table.rows = rows();
    table.columns = width;
    table.cells = Storage(static_cast<std::size_t>(cells) * sizeof(float));
    float* const values = static_cast<float*>(table.cells.data());
    std::fill(values, values + cells, std::numeric_limits<float>::quiet_NaN());
    // A bit for each cell is needed because a triplet may itself carry NaN, so a NaN in values
    // does not show that the cell is still unnamed.
    std::vector<bool> named(static_cast<std::size_t>(cells));
    const Entry* const all = entries();
    std::uint64_t valued = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        const Entry& entry = all[k];
        // With width 4, row rank 2 and column rank 1 give cell 9.
        const std::uint64_t cell = rowRanks[entry.row] * width + columnRanks[entry.column];
        if (named[static_cast<std::size_t>(cell)]) {
            // Every triplet before this one names a cell of its own: one of them names this.
            std::uint64_t first = 0;
            while (all[first].row != entry.row || all[first].column != entry.column) ++first;
            return repeatOf(first, k);
        }
        named[static_cast<std::size_t>(cell)] = true;
        values[cell] = entry.value;
        // NaN is unequal to itself, so this counts real values; missing then covers both NaN
        // triplets and unnamed cells.
        valued += entry.value == entry.value;
    }
    table.missing = cells - valued;
    table.labels.rows = rowAxis.labels(rowRanks);
    table.labels.columns = columnAxis.labels(columnRanks);
    return table;
}

std::variant<SparseCells, TripletTable::Repeat> TripletTable::finishEntries() {
    const std::vector<std::uint32_t> rowRanks = rowAxis.ranks(), columnRanks = columnAxis.ranks();
    // Each entry with its triplet's number, so that of the triplets that name one cell the
    // first two are found as finish() finds them: the second is the earliest such second.
    struct Numbered {
        CellEntry entry;
        std::uint64_t triplet;
    };
    std::vector<Numbered> sorted(static_cast<std::size_t>(count));
    const Entry* const all = entries();
    for (std::uint64_t k = 0; k < count; ++k)
        sorted[k] = Numbered{{rowRanks[all[k].row], columnRanks[all[k].column], all[k].value}, k};
    std::sort(sorted.begin(), sorted.end(), [](const Numbered& a, const Numbered& b) {
        if (a.entry.row != b.entry.row) return a.entry.row < b.entry.row;
        return a.entry.column != b.entry.column ? a.entry.column < b.entry.column : a.triplet < b.triplet;
    });
    // UINT64_MAX stands for no repeat. If triplets 0 and 5 share one cell and 2 and 3 another, the
    // pair 2 and 3 is reported, since 3 comes before 5.
    std::uint64_t second = UINT64_MAX, first = 0;
    for (std::size_t k = 1; k < sorted.size(); ++k) {
        const CellEntry &a = sorted[k - 1].entry, &b = sorted[k].entry;
        // Of the triplets of one cell, in order, the first two are next to each other; a later
        // pair has a later second.
        if (a.row != b.row || a.column != b.column) continue;
        if (sorted[k].triplet < second) {
            second = sorted[k].triplet;
            first = sorted[k - 1].triplet;
        }
    }
    if (second != UINT64_MAX) return repeatOf(first, second);
    SparseCells cells;
    cells.rows = rows();
    cells.columns = columns();
    cells.entries.reserve(sorted.size());
    std::uint64_t valued = 0;
    for (const Numbered& numbered : sorted) {
        cells.entries.push_back(numbered.entry);
        valued += numbered.entry.value == numbered.entry.value;
    }
    // Absent cells count as missing here, in keeping with absentIsZero, which stays false.
    cells.missing = cells.rows * cells.columns - valued;
    cells.labels.rows = rowAxis.labels(rowRanks);
    cells.labels.columns = columnAxis.labels(columnRanks);
    return cells;
}
