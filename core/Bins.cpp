#include "core/Bins.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Runs of Side cells each, one after another from cells on, each reduced on its own as
// continueRun reduces a run from empty(), into out[0, runs); or with Into, each run added
// into out[j] as addRuns adds it, without the run's tally ever going to memory. With Side
// fixed the inner loop is unrolled and the run's tally stays in registers: at a side of 2
// the calls and the switch a run cost more than its additions. Side 0 takes the side from
// `side`. The additions are those of continueRun and addRuns, one by one in the same order;
// only the loops around them differ.
template <std::uint64_t Side, bool Into>
void reduceRuns(Reduction reduction, std::uint64_t side, const float* cells, std::uint64_t runs, Bins::Tally* out) {
    const std::uint64_t length = Side != 0 ? Side : side;
    switch (reduction) {
    case Reduction::Mean:
    case Reduction::Sum:
        for (std::uint64_t j = 0; j < runs; ++j, cells += length) {
            double value = -0.0;
            std::uint64_t values = 0;
            for (std::uint64_t k = 0; k < length; ++k) {
                const float cell = cells[k];
                const bool isValue = cell == cell;   // not NaN
                value += isValue ? static_cast<double>(cell) : -0.0;
                values += isValue;
            }
            if (Into) {
                out[j].value += value;
                out[j].count += values;
            } else {
                out[j] = Bins::Tally{value, values};
            }
        }
        break;
    case Reduction::Max:
        for (std::uint64_t j = 0; j < runs; ++j, cells += length) {
            double value = kNoValue;
            for (std::uint64_t k = 0; k < length; ++k)
                if (cells[k] > value || value != value) value = cells[k];
            if (!Into) out[j] = Bins::Tally{value, 0};
            else if (value > out[j].value || out[j].value != out[j].value) out[j].value = value;   // the bin's first
        }
        break;
    case Reduction::Min:
        for (std::uint64_t j = 0; j < runs; ++j, cells += length) {
            double value = kNoValue;
            for (std::uint64_t k = 0; k < length; ++k)
                if (cells[k] < value || value != value) value = cells[k];
            if (!Into) out[j] = Bins::Tally{value, 0};
            else if (value < out[j].value || out[j].value != out[j].value) out[j].value = value;
        }
        break;
    }
}

}  // namespace

Bins::Bins(std::uint64_t rows, std::uint64_t columns, std::uint64_t side, Reduction reduction)
    : rows(rows),
      columns(columns),
      side(side),
      reduction(reduction),
      rowsOfBins((rows + side - 1) / side),
      columnsOfBins((columns + side - 1) / side),
      bins(static_cast<std::size_t>(rowsOfBins * columnsOfBins) * sizeof(Tally)),
      openRun(empty()) {
    assert(side >= 1 && columns >= 1);
    static_assert(std::is_trivial<Tally>::value, "the storage is raw memory");
    std::fill(tallies(), tallies() + rowsOfBins * columnsOfBins, empty());
}

Bins::Tally Bins::empty() const { return sums() ? Tally{-0.0, 0} : Tally{kNoValue, 0}; }

void Bins::continueRun(Tally& run, const float* cells, std::uint64_t count) const {
    double value = run.value;
    switch (reduction) {
    case Reduction::Mean:
    case Reduction::Sum: {
        std::uint64_t values = run.count;
        for (std::uint64_t k = 0; k < count; ++k) {
            const float cell = cells[k];
            const bool isValue = cell == cell;   // not NaN
            value += isValue ? static_cast<double>(cell) : -0.0;
            values += isValue;
        }
        run.count = values;
        break;
    }
    case Reduction::Max:
        // A NaN cell fails both tests; a NaN extreme, no value yet, gives way to anything.
        for (std::uint64_t k = 0; k < count; ++k)
            if (cells[k] > value || value != value) value = cells[k];
        break;
    case Reduction::Min:
        for (std::uint64_t k = 0; k < count; ++k)
            if (cells[k] < value || value != value) value = cells[k];
        break;
    }
    run.value = value;
}

void Bins::wholeRuns(const float* cells, std::uint64_t runs, Tally* out) const {
    switch (side) {
    case 2: reduceRuns<2, false>(reduction, side, cells, runs, out); break;
    case 4: reduceRuns<4, false>(reduction, side, cells, runs, out); break;
    case 8: reduceRuns<8, false>(reduction, side, cells, runs, out); break;
    default: reduceRuns<0, false>(reduction, side, cells, runs, out); break;
    }
}

void Bins::addWholeRuns(const float* cells, std::uint64_t runs, Tally* to) const {
    switch (side) {
    case 2: reduceRuns<2, true>(reduction, side, cells, runs, to); break;
    case 4: reduceRuns<4, true>(reduction, side, cells, runs, to); break;
    case 8: reduceRuns<8, true>(reduction, side, cells, runs, to); break;
    default: reduceRuns<0, true>(reduction, side, cells, runs, to); break;
    }
}

void Bins::addRuns(std::uint64_t firstBin, const Tally* runs, std::uint64_t count) { addRuns(tallies() + firstBin, runs, count); }

void Bins::addRuns(Tally* to, const Tally* runs, std::uint64_t count) const {
    switch (reduction) {
    case Reduction::Mean:
    case Reduction::Sum:
        for (std::uint64_t j = 0; j < count; ++j) {
            to[j].value += runs[j].value;
            to[j].count += runs[j].count;
        }
        break;
    case Reduction::Max:   // the bin's value so far comes first: of equal ones it stays
        for (std::uint64_t j = 0; j < count; ++j)
            if (runs[j].value > to[j].value || to[j].value != to[j].value) to[j].value = runs[j].value;
        break;
    case Reduction::Min:
        for (std::uint64_t j = 0; j < count; ++j)
            if (runs[j].value < to[j].value || to[j].value != to[j].value) to[j].value = runs[j].value;
        break;
    }
}

void Bins::reduce(const float* cells, std::uint64_t first, std::uint64_t count, Part& part) const {
    part.first = first;
    part.count = count;
    part.lead.clear();
    part.segments.clear();
    part.endsInsideARun = false;
    if (count == 0) return;
    // At most a run for every side cells and one more a row: room for that many, which a part
    // reduced again keeps, so that its tallies are not zeroed for every stretch.
    const std::uint64_t mostRuns = count / side + count / columns + 2;
    if (part.runTallies.size() < mostRuns) part.runTallies.resize(static_cast<std::size_t>(mostRuns));
    Tally* runs = part.runTallies.data();
    part.last = cells[count - 1];
    const std::uint64_t end = first + count;
    std::uint64_t cell = first;
    const float* at = cells;
    if (cell % columns % side != 0) {   // inside a run that began before the stretch
        const std::uint64_t leadCount = std::min(end, runEndAfter(cell)) - cell;
        part.lead.assign(at, at + leadCount);
        cell += leadCount;
        at += leadCount;
    }
    // From here each row's cells start a run. One division a row, none a run: a run is a few
    // cells, and a 64-bit division costs about as much as adding ten of them.
    while (cell < end) {
        const std::uint64_t row = cell / columns;
        std::uint64_t column = cell - row * columns;
        const std::uint64_t stopColumn = std::min(columns, column + (end - cell));   // where the stretch leaves the row
        Part::Segment segment{row, column / side, 0};
        const std::uint64_t fullRuns = (stopColumn - column) / side;   // each of side cells, all before the stop
        if (fullRuns > 0) {
            wholeRuns(at, fullRuns, runs);
            runs += fullRuns;
            segment.runs = fullRuns;
            at += fullRuns * side;
            column += fullRuns * side;
        }
        if (column < stopColumn) {   // fewer than side cells are left before the stop
            const std::uint64_t length = stopColumn - column;
            if (stopColumn < columns) {   // the stretch ends inside this run
                part.tail = runOf(at, length);
                part.endsInsideARun = true;
            } else {                      // the row's last run, cut short by the matrix's edge
                *runs++ = runOf(at, length);
                ++segment.runs;
            }
            at += length;
            column += length;
        }
        if (segment.runs > 0) part.segments.push_back(segment);
        cell = row * columns + column;
    }
    assert(runs <= part.runTallies.data() + part.runTallies.size());
}

void Bins::add(const Part& part) {
    assert(part.first == nextCell);
    if (part.count == 0) return;
    if (!part.lead.empty()) {
        continueRun(openRun, part.lead.data(), part.lead.size());
        if (nextCell + part.lead.size() == runEndAfter(nextCell)) {   // the run is whole
            addRuns(binOf(nextCell), &openRun, 1);
            openRun = empty();
        }
    }
    const Tally* runs = part.runTallies.data();
    for (const Part::Segment& segment : part.segments) {
        addRuns(segment.row / side * columnsOfBins + segment.firstBinColumn, runs, segment.runs);
        runs += segment.runs;
    }
    if (part.endsInsideARun) openRun = part.tail;
    nextCell += part.count;
    last = part.last;
}

void Bins::addRow(const float* row, Tally* binRow) const {
    const std::uint64_t fullRuns = columns / side;
    addWholeRuns(row, fullRuns, binRow);
    if (fullRuns < columnsOfBins) {   // the last bin column is narrower
        const Tally run = runOf(row + fullRuns * side, columns - fullRuns * side);
        addRuns(binRow + fullRuns, &run, 1);
    }
}

std::uint64_t Bins::reduceWholeRows(const float* cells, std::uint64_t binRows, std::vector<Tally>& room, float* out) const {
    room.resize(static_cast<std::size_t>(columnsOfBins));
    std::uint64_t missing = 0;
    for (std::uint64_t b = 0; b < binRows; ++b) {
        std::fill(room.begin(), room.end(), empty());
        for (std::uint64_t i = 0; i < side; ++i) addRow(cells + (b * side + i) * columns, room.data());
        for (std::uint64_t j = 0; j < columnsOfBins; ++j) {
            bool isMissing = false;
            *out++ = valueOf(room[static_cast<std::size_t>(j)], isMissing);
            missing += isMissing;
        }
    }
    return missing;
}

float Bins::valueOf(const Tally& tally, bool& isMissing) const {
    double value = tally.value;
    if (reduction == Reduction::Mean) value = tally.count > 0 ? value / static_cast<double>(tally.count) : kNoValue;
    if (reduction == Reduction::Sum && tally.count == 0) value = kNoValue;
    isMissing = value != value;   // the sum of both infinities is a NaN of its own sign
    return isMissing ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(value);
}

void Bins::add(const float* cells, std::uint64_t count) {
    // Whole rows from a row's start go straight into the bins, a row's runs at a time, in the
    // order a part would add them: each run summed left to right, the runs of a bin top to
    // bottom. Only the rest goes through a part.
    if (nextCell % columns == 0 && count >= columns) {
        const std::uint64_t rowsWhole = count / columns;
        for (std::uint64_t i = 0; i < rowsWhole; ++i)
            addRow(cells + i * columns, tallies() + (nextCell / columns + i) / side * columnsOfBins);
        const std::uint64_t added = rowsWhole * columns;
        nextCell += added;
        last = cells[added - 1];
        cells += added;
        count -= added;
        if (count == 0) return;
    }
    reduce(cells, nextCell, count, scratch);
    add(scratch);
}

void Bins::addEntries(const CellEntry* entries, std::uint64_t count, bool absentIsZero) {
    assert(nextCell == 0);
    std::vector<std::uint64_t> seen(static_cast<std::size_t>(columnsOfBins));
    std::uint64_t at = 0;
    for (std::uint64_t band = 0; band < rowsOfBins; ++band) {
        const std::uint64_t bandEnd = (band + 1) * side;   // the first row after the band
        std::uint64_t end = at;
        while (end < count && entries[end].row < bandEnd) ++end;
        addBandEntries(band, entries + at, end - at, absentIsZero, seen);
        at = end;
    }
    nextCell = cellCount();
}

// Sums: each run's entries left to right from -0, the runs added into their bin as the row
// changes, top to bottom, as add() does; the absent zeros are counted at the band's end, and
// where a bin has one its -0 becomes 0 (a sum is -0 only where every term is). Extremes: in
// each bin's order, with one absent 0 where its cells skip one (the first zero of a bin is
// the one that stays; any later is equal) and at the end where the bin's last cells are
// absent. seen[j]: for a bin of the band, the entries so far (sums), or the bin's cells up to
// its last entry (extremes).
void Bins::addBandEntries(std::uint64_t band, const CellEntry* entries, std::uint64_t count, bool absentIsZero,
                          std::vector<std::uint64_t>& seen) {
    std::fill(seen.begin(), seen.end(), 0);
    Tally* const bandTallies = tallies() + band * columnsOfBins;
    const float zero = 0.0f;
    std::uint64_t k = 0;
    while (k < count) {
        const std::uint64_t row = entries[k].row, binColumn = entries[k].column / side;
        std::uint64_t end = k + 1;   // the run: the entries of this row in this bin
        while (end < count && entries[end].row == row && entries[end].column / side == binColumn) ++end;
        if (sums()) {
            Tally run = empty();
            for (std::uint64_t e = k; e < end; ++e) continueRun(run, &entries[e].value, 1);
            addRuns(band * columnsOfBins + binColumn, &run, 1);
            seen[binColumn] += end - k;
        } else {
            const std::uint64_t width = std::min(side, columns - binColumn * side);
            for (std::uint64_t e = k; e < end; ++e) {
                const std::uint64_t place = (row - band * side) * width + (entries[e].column - binColumn * side);
                if (absentIsZero && place > seen[binColumn]) continueRun(bandTallies[binColumn], &zero, 1);
                continueRun(bandTallies[binColumn], &entries[e].value, 1);
                seen[binColumn] = place + 1;
            }
        }
        k = end;
    }
    if (!absentIsZero) return;
    for (std::uint64_t j = 0; j < columnsOfBins; ++j) {
        const std::uint64_t cells = cellsOfBin(band, j);
        if (seen[j] >= cells) continue;   // no absent cell (sums: every cell an entry)
        Tally& bin = bandTallies[j];
        if (sums()) {
            bin.count += cells - seen[j];
            if (bin.value == 0) bin.value = 0.0;   // -0 becomes 0
        } else {
            continueRun(bin, &zero, 1);
        }
    }
}

std::unique_ptr<Matrix<float>> Bins::finish(std::uint64_t& missing) {
    // The floats are written over the tallies in place, each bin's after its tally is read:
    // float k lies in bytes [4k, 4k + 4), which only tallies up to k cover. Both through
    // memcpy, since the bytes change type on the way.
    const std::uint64_t count = rowsOfBins * columnsOfBins;
    char* const bytes = static_cast<char*>(bins.data());
    missing = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        Tally tally;
        std::memcpy(&tally, bytes + k * sizeof(Tally), sizeof tally);
        bool isMissing = false;
        const float cell = valueOf(tally, isMissing);
        std::memcpy(bytes + k * sizeof(float), &cell, sizeof cell);
        missing += isMissing;
    }
    bins.resize(static_cast<std::size_t>(count) * sizeof(float));
    // The bins' counts are at most the matrix's, which the picture's limits keep within int.
    return std::make_unique<Matrix<float>>(static_cast<int>(rowsOfBins), static_cast<int>(columnsOfBins), std::move(bins));
}
