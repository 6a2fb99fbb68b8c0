#include "stages/PyramidSpool.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "image/TilePyramid.h"
#include "stages/TileFolder.h"

namespace {

// The spool holds floats as this machine lays them out: only this run reads them back.
void writeAt(int descriptor, const float* values, std::uint64_t count, std::uint64_t offset) {
    const char* bytes = reinterpret_cast<const char*>(values);
    for (std::uint64_t left = count * sizeof(float); left > 0;) {
        const ssize_t written = ::pwrite(descriptor, bytes, std::size_t(left), off_t(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw PyramidSpoolError(std::string("could not write a spool file: ") + std::strerror(errno));
        bytes += written;
        offset += std::uint64_t(written);
        left -= std::uint64_t(written);
    }
}

void readAt(int descriptor, float* values, std::uint64_t count, std::uint64_t offset) {
    char* bytes = reinterpret_cast<char*>(values);
    for (std::uint64_t left = count * sizeof(float); left > 0;) {
        const ssize_t got = ::pread(descriptor, bytes, std::size_t(left), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0)
            throw PyramidSpoolError(std::string("could not read a spool file back: ") +
                                    (got == 0 ? "it ended early" : std::strerror(errno)));
        bytes += got;
        offset += std::uint64_t(got);
        left -= std::uint64_t(got);
    }
}

// The cells read back a buffer at a time when a level comes late or a part lacks it.
constexpr std::uint64_t kReadBackCells = std::uint64_t(1) << 20;

}  // namespace

PyramidSpool::PyramidSpool(TileFolder& folder, Reduction reduction) : folder(folder), reduction(reduction) {}

PyramidSpool::~PyramidSpool() {
    if (topDescriptor >= 0) ::close(topDescriptor);
    for (const std::unique_ptr<Level>& level : levels)
        if (level && level->descriptor >= 0) ::close(level->descriptor);
}

void PyramidSpool::begin(std::uint64_t columns, std::uint64_t rows) {
    assert(nextCell == 0);
    columnCount = columns;
    knownRows = rows;
    rowCount = rows == kUnknownRows ? 0 : rows;
    if (columns == 0) return;   // no cell will come, and no file is needed
    topDescriptor = folder.openSpool();
    if (topDescriptor < 0) throw PyramidSpoolError(folder.error());
    growFor(rows == kUnknownRows ? 0 : rows * columns);
}

void PyramidSpool::growFor(std::uint64_t cellsAdded) {
    // Levels depend on the longer side alone, so the matrix's orientation makes no difference.
    const std::uint64_t rowsSoFar = (cellsAdded + columnCount - 1) / columnCount;
    const int wanted = TilePyramid(rowsSoFar, columnCount).top();
    while (depths() < wanted) addLevel();
}

void PyramidSpool::addLevel() {
    const int depth = depths() + 1;
    if (depth >= kMostDepths) throw PyramidSpoolError("the matrix has too many rows for a pyramid");
    auto level = std::make_unique<Level>();
    level->descriptor = folder.openSpool();
    if (level->descriptor < 0) throw PyramidSpoolError(folder.error());
    level->reducer = std::make_unique<Bins>(sideOf(depth), columnCount, sideOf(depth), reduction);
    levels[std::size_t(depth)] = std::move(level);
    depthCount.store(depth, std::memory_order_release);
    // A level that a table's rows make necessary only once they pass its top's reach: the
    // cells before come back from the top level's file, in order.
    addFromTop(depth, 0, nextCell);
}

void PyramidSpool::reduce(const float* cells, std::uint64_t first, std::uint64_t count, Part& part) const {
    part.first = first;
    part.count = count;
    part.notPositive = 0;
    part.positive = ColorMap();
    const int depthsNow = depths();
    part.depths = depthsNow;
    if (count == 0) {
        part.pieces.clear();
        return;
    }
    writeAt(topDescriptor, cells, count, first * sizeof(float));
    for (std::uint64_t k = 0; k < count; ++k) {
        const float cell = cells[k];
        if (cell > 0) part.positive.bound(cell);
        part.notPositive += cell <= 0;   // NaN fails both tests
    }
    std::size_t used = 0;
    for (int depth = 1; depth <= depthsNow; ++depth) {
        const Bins& reducer = *levels[std::size_t(depth)]->reducer;
        const std::uint64_t perBand = bandCells(depth);
        for (std::uint64_t at = first; at < first + count;) {
            const std::uint64_t band = at / perBand;
            const std::uint64_t end = std::min(first + count, (band + 1) * perBand);
            if (used == part.pieces.size()) part.pieces.emplace_back();
            Piece& piece = part.pieces[used++];
            piece.depth = depth;
            piece.band = band;
            reducer.reduce(cells + (at - first), at - band * perBand, end - at, piece.part);
            at = end;
        }
    }
    part.pieces.resize(used);   // the storage of those beyond is let go: parts are few
}

void PyramidSpool::add(const Part& part) {
    assert(part.first == nextCell);
    if (part.count == 0) return;
    notPositive += part.notPositive;
    if (part.positive.getMinValue() <= part.positive.getMaxValue()) {
        positive.bound(part.positive.getMinValue());
        positive.bound(part.positive.getMaxValue());
    }
    // Levels made since the part was reduced (by the parts before it) lack its pieces.
    const int depthsBefore = depths();
    for (const Piece& piece : part.pieces) {
        if (piece.depth > depthsBefore) continue;
        Bins& bins = binsFor(piece.depth, piece.band);
        bins.add(piece.part);
        if (bins.next() == bins.cellCount()) finishBand(piece.depth);
    }
    for (int depth = part.depths + 1; depth <= depthsBefore; ++depth) addFromTop(depth, part.first, part.count);
    nextCell += part.count;
    // The levels these rows make necessary get every cell so far, this part's too.
    growFor(nextCell);
}

void PyramidSpool::add(const float* cells, std::uint64_t count) {
    reduce(cells, nextCell, count, scratch);
    add(scratch);
}

void PyramidSpool::addFromTop(int depth, std::uint64_t first, std::uint64_t count) {
    readBack.resize(std::size_t(std::min(count, kReadBackCells)));
    for (std::uint64_t at = first; at < first + count;) {
        const std::uint64_t chunk = std::min(kReadBackCells, first + count - at);
        readAt(topDescriptor, readBack.data(), chunk, at * sizeof(float));
        addCells(depth, readBack.data(), at, chunk);
        at += chunk;
    }
}

void PyramidSpool::addCells(int depth, const float* cells, std::uint64_t first, std::uint64_t count) {
    const std::uint64_t perBand = bandCells(depth);
    for (std::uint64_t at = first; at < first + count;) {
        const std::uint64_t band = at / perBand;
        const std::uint64_t end = std::min(first + count, (band + 1) * perBand);
        Bins& bins = binsFor(depth, band);
        assert(bins.next() == at - band * perBand);
        bins.add(cells + (at - first), end - at);
        if (bins.next() == bins.cellCount()) finishBand(depth);
        at = end;
    }
}

Bins& PyramidSpool::binsFor(int depth, std::uint64_t band) {
    Level& level = *levels[std::size_t(depth)];
    if (level.bins && level.band == band) return *level.bins;
    assert(!level.bins);   // a band is finished as its last cell comes
    // The last band of a matrix whose rows are known holds only those rows; otherwise a band
    // is full until the end says how many of its rows came.
    const std::uint64_t bandRows = sideOf(depth) * 256, firstRow = band * bandRows;
    const std::uint64_t rows = knownRows == kUnknownRows ? bandRows : std::min(bandRows, knownRows - firstRow);
    level.bins = std::make_unique<Bins>(rows, columnCount, sideOf(depth), reduction);
    level.band = band;
    return *level.bins;
}

void PyramidSpool::finishBand(int depth) {
    Level& level = *levels[std::size_t(depth)];
    // The rows of cells the band got, whole rows since a part never ends inside a row at the end.
    const std::uint64_t rowsIn = level.bins->next() / columnCount;
    std::uint64_t missing = 0;
    const std::unique_ptr<Matrix<float>> bins = level.bins->finish(missing);
    level.bins.reset();
    writeBand(depth, *bins, (rowsIn + sideOf(depth) - 1) / sideOf(depth));
}

void PyramidSpool::writeBand(int depth, const Matrix<float>& bins, std::uint64_t binRows) {
    Level& level = *levels[std::size_t(depth)];
    const std::uint64_t width = std::uint64_t(bins.getColumns());
    for (std::uint64_t i = 0; i < binRows; ++i) {
        const float* row = bins.row(int(i));
        level.range.boundAll(row, std::size_t(width));
        for (std::uint64_t j = 0; j < width; ++j)
            if (row[j] > 0) level.positive.bound(row[j]);
    }
    if (binRows > 0) writeAt(level.descriptor, bins.row(0), binRows * width, level.band * 256 * width * sizeof(float));
}

void PyramidSpool::finish() {
    if (columnCount == 0) return;
    rowCount = nextCell / columnCount;
    for (int depth = 1; depth <= depths(); ++depth)
        if (levels[std::size_t(depth)]->bins) finishBand(depth);
}

void PyramidSpool::read(int depth, std::uint64_t row, std::uint64_t column, std::uint64_t count, float* into) const {
    const int descriptor = depth == 0 ? topDescriptor : levels[std::size_t(depth)]->descriptor;
    readAt(descriptor, into, count, (row * columnsAt(depth) + column) * sizeof(float));
}
